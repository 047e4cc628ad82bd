#pragma once
// The fixed texts of the command line: usage text and banner.

#include <string>
#include <string_view>

namespace zet::cli {

std::string usage_text(std::string_view program_name);
std::string banner_text();

[[noreturn]] void stop_with_usage(int status);  // usage text, then the status
[[noreturn]] void stop_with_banner();           // banner, status 1
[[noreturn]] void stop_with_help();             // --help: usage text on stdout, status 0
[[noreturn]] void stop_with_version();          // --version: banner on stdout, status 0

}  // namespace zet::cli
