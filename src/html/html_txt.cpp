#include "html/html_txt.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::html {

void html_txt() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::html
