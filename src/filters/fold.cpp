#include "filters/fold.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::filters {

void fold() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::filters
