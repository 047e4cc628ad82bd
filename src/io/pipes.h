#pragma once
// The pipe that the output goes into, made wider where the system allows it.
// Built from pipes_posix.cpp or pipes_windows.cpp.

namespace zet::io {

// The bytes asked for a pipe: a writer then waits for its reader a sixteenth as
// often as with the usual 64 KiB.
inline constexpr int wide_pipe_bytes = 1 << 20;

// When fd is a pipe, asks for it to hold wide_pipe_bytes; a refusal (a limit
// of the system or of the user) leaves it as it was. Nothing for anything else.
void widen_pipe(int fd);

}  // namespace zet::io
