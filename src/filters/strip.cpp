#include "filters/strip.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::filters {

void leading() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built
void trailing() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::filters
