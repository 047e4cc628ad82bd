/*
 * Passes errno through as the reason and words it with strerror, 0 excepted.
 */
#include "io/system_error.h"

#include <cerrno>
#include <cstring>

namespace zet::io {

int last_error() { return errno; }

int missing_file_reason() { return ENOENT; }

std::string error_text(int reason) { return reason == 0 ? std::string() : std::strerror(reason); }

}  // namespace zet::io
