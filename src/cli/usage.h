#pragma once
// The fixed texts of the command line: usage text and banner.

#include <string>
#include <string_view>

namespace zet::cli {

std::string usage_text(std::string_view program_name);
std::string banner_text();

[[noreturn]] void stop_with_usage(int status);  // usage text, then the status
[[noreturn]] void stop_with_banner();           // banner, status 1

}  // namespace zet::cli
