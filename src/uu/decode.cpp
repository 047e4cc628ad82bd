#include "uu/decode.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::uu {

bool decode() { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::uu
