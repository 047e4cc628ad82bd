#include "filters/tabs.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::filters {

void tabs() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built
void man() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::filters
