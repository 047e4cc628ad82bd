#pragma once
// Opening named files the DOS way: names match without regard to the case of
// A-Z, and an output file is always new. Built from files_posix.cpp or
// files_windows.cpp.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zet::io {

// The path as it exists on disk: each component that does not exist exactly is
// replaced by the first entry of its directory, in byte order, that matches it
// without regard to case. Components that match nothing stay as given.
std::string resolve_path(std::string_view path);

// A descriptor open for reading, or nothing when the file cannot be opened or
// is a directory.
std::optional<int> open_input_file(std::string_view name);

enum class CreateResult { created, exists, failed };
struct CreatedFile {
    CreateResult result;
    int fd = -1;
};

// Creates a new file exclusively (mode 0666 before umask). The name "exists"
// when its directory holds an entry of that name in any case, in any form: a
// file, a directory, a symlink (dangling too).
CreatedFile create_output_file(std::string_view name);

// A new file for reading and writing raw bytes that no other process can open
// and that vanishes when closed or when the process ends; nullptr on failure.
std::FILE* open_private_temp_file();

// Whether the standard error stream is a terminal (on Windows a console: the
// NUL device counts as a character device too).
bool diagnostic_is_terminal();

}  // namespace zet::io
