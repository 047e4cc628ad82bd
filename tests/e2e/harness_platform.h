#pragma once
// The harness's two platform parts: harness_posix.cpp (fork, exec, poll) and
// harness_windows.cpp (CreateProcess with pipes and threads).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace zet::testing::detail {

// A new folder of the current user's own in the temporary folder.
std::filesystem::path make_private_folder();

// Runs the program at path with argv (argv[0] included) in cwd (none: ours),
// feeding input on its stdin, with $ZET set to the zet binary. Its standard
// output is closed after out_limit bytes.
Result run_program(const char* path, std::vector<std::string> argv, std::string_view input,
                   const std::filesystem::path& cwd, std::size_t out_limit = SIZE_MAX);

}  // namespace zet::testing::detail
