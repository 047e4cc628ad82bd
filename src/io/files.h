#pragma once
// Opening named files the DOS way: names match without regard to the case of
// A-Z, and an output file is always new. Built from files_posix.cpp or
// files_windows.cpp.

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
// is resolved without regard to case.
OpenedFile open_input_file(std::string_view name, std::string_view as_typed = {});

enum class CreateResult { created, exists, failed };
struct CreatedFile {
    CreateResult result;
    int fd = -1;
    int error = 0;  // the system's reason when failed
};

// Creates a new file exclusively (mode 0666 before umask). The name "exists"
// when its directory holds an entry of that name in any case, in any form: a
// file, a directory, a symlink (dangling too). The file an earlier call of the
// run created is removed first, and the new one is remembered for
// remove_created_output().
CreatedFile create_output_file(std::string_view name);

// Removes the output file this run created, if its name still holds that very
// file (same device and inode); nothing else is ever removed. Safe to call from
// a signal handler.
void remove_created_output();
// Keeps the created output file for good: the run succeeded.
void keep_created_output();

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the created output before
// they end the process (signals the caller left ignored stay ignored), and a
// file size limit a write error. On Windows, Ctrl-C, Ctrl-Break and closing
// the console remove it.
void guard_created_output();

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
