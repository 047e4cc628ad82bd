#pragma once
// Opening named files the DOS way: names match without regard to the case of
// A-Z, and an output file is always new and appears only when complete. Built
// from files_posix.cpp or files_windows.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zet::io {

// The path as it exists on disk: each component that does not exist exactly is
// replaced by the first entry of its directory, in byte order, that matches it
// without regard to case. Components that match nothing stay as given.
std::string resolve_path(std::string_view path);

// A descriptor open for reading, or -1 with the system's reason
// (io/system_error.h) when the file cannot be opened, is a directory or is a
// standard descriptor that started closed.
struct OpenedFile {
    int fd = -1;
    int error = 0;
};

// A file (not a folder) named exactly as_typed is the one read; otherwise name
// is resolved without regard to case. A name of the output this run is making,
// which has no name yet, opens that output as it is: empty.
OpenedFile open_input_file(std::string_view name, std::string_view as_typed = {});

enum class CreateResult { created, exists, failed };
struct CreatedFile {
    CreateResult result;
    int fd = -1;
    int error = 0;  // the system's reason when failed
};

// The output file of a run is made without a name (or, where the file system
// cannot do that, under a hidden name in the same folder) and takes its name
// only when the run has succeeded: no failure, signal or kill ever leaves a
// partial file under the name. One output at a time: a new one drops the last.
//
// create_output_file makes it for name, the lowercased argument. The folders of
// the path are taken as typed (as_typed: the argument before lowercasing, or
// empty for name itself); a folder that is not there as typed is a failure. The
// final name "exists" when its folder holds an entry of that name in any case,
// in any form: a file, a directory, a symlink (dangling too). The descriptor is
// open for writing.
CreatedFile create_output_file(std::string_view name, std::string_view as_typed = {});

// Gives the created output its name, the last step of a run that succeeded,
// after its last byte was written and its descriptor closed. Its permissions are
// those of the file open on permissions_from (a named input; without set-id
// bits) or, when that is -1, those of a new file (0666), less the umask either
// way. "exists" when the name was taken meanwhile: that file stays untouched and
// the output goes. "created" too when there is no output to name.
CreatedFile name_created_output(int permissions_from);

// Drops the created output that has no name yet, so that nothing of it
// remains; nothing else is ever removed. Safe to call from a signal handler.
void drop_created_output();

// Makes every signal that ends the process by default drop the created output
// first (signals the caller left ignored stay ignored), a file size limit a
// write error, and a broken pipe an error of the write (see end_if_pipe_broken)
// rather than a signal: a reader of the standard error that goes away decides
// nothing. On Windows, Ctrl-C, Ctrl-Break and closing the console drop it.
void guard_created_output();

// After a failed write of the output with this errno: when it is EPIPE and the
// run started with SIGPIPE not ignored, drops the created output and ends the
// process by SIGPIPE, quietly, as a pipeline expects. Otherwise returns.
void end_if_pipe_broken(int error);

// Fills each of the standard descriptors 0, 1 and 2 that is closed, in the
// direction that makes its use fail as it would have (standard input open for
// writing only, the others for reading only), so that no file the run opens
// can take its place; an input opened through it again ("/dev/stdin") fails
// to open, with EBADF. On POSIX each is an end of a pipe of its own, on
// Windows the null device. False when that cannot be done.
bool fill_closed_standard_descriptors();

// Whether both descriptors are open on one and the same regular file.
bool same_regular_file(int first, int second);

// A new file for reading and writing raw bytes that no other process can open
// and that vanishes when closed or when the process ends; nullptr on failure.
// It goes into $TMPDIR (/tmp when that is unset or empty; on Windows the
// user's temporary folder) and has no name there, or only for the moment
// between its creation and its removal.
// The calls below move its bytes straight through its descriptor (with
// system_io.h's read and write), so the FILE's own buffer stays unused.
std::FILE* open_private_temp_file();
// Writes all count bytes at the end of what was written; false on an error.
bool write_temp_file(std::FILE* file, const std::uint8_t* bytes, std::size_t count);
// Back to the first byte, for reading; false on an error.
bool rewind_temp_file(std::FILE* file);
// Up to count bytes from where the last read ended: how many, 0 at the end
// of the file, -1 on an error.
std::ptrdiff_t read_temp_file(std::FILE* file, std::uint8_t* buffer, std::size_t count);
void close_temp_file(std::FILE* file);

// Whether the standard error stream is a terminal (on Windows a console: the
// NUL device counts as a character device too).
bool diagnostic_is_terminal();

}  // namespace zet::io
