#pragma once
// Absolute paths on the command line. An option may start with "/" ("/v",
// "/ifile.txt"), and so does every absolute path on POSIX systems. Built from
// absolute_names_posix.cpp or absolute_names_windows.cpp.

#include <string_view>

namespace zet::io {

// POSIX: whether an argument that starts with "/" is a name rather than an
// option: the part up to its second "/" (the whole argument when it has none)
// is an existing folder ("/tmp/new.txt", "/usr"), or the whole argument is an
// existing file, both as typed. Windows keeps the DOS reading: never.
bool is_absolute_name(std::string_view as_typed);

}  // namespace zet::io
