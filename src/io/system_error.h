#pragma once
// Why a system call failed, in the system's own words, for the messages.
// Built from system_error_posix.cpp or system_error_windows.cpp.

#include <string>

namespace zet::io {

// The reason of the call that has just failed, to be taken at once, before
// another call can change it: errno on POSIX. On Windows the system's error
// code, or, where the C runtime failed without one, its errno as a negative
// number.
int last_error();

// The reason an open gives for a name that leads to no file: ENOENT, or
// ERROR_FILE_NOT_FOUND on Windows.
int missing_file_reason();

// The system's words for a reason of last_error() (strerror on POSIX,
// FormatMessage on Windows), on one line; empty for 0, the reason of a call
// that failed without one (a write that wrote nothing).
std::string error_text(int reason);

}  // namespace zet::io
