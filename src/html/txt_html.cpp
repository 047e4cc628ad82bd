#include "html/txt_html.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::html {

void txt_html() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::html
