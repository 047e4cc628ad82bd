#include "filters/maps.h"

#include "cli/exit_status.h"
#include "cli/report.h"

namespace zet::filters {

const ByteMap ibm_iso_map{};
const ByteMap iso_ibm_map{};

void map_high_bytes(const ByteMap&) { cli::stop_with_usage(exit_status::bad_run); }  // not yet built

}  // namespace zet::filters
