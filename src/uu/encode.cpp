#include "uu/encode.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::uu {

void encode() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::uu
