#pragma once
// The fixed texts of the command line: descriptions, usage text and banner.

#include <array>
#include <string>
#include <string_view>

namespace zet::cli {

// Indexed by transformation number; entry 0 serves every number out of range.
inline constexpr std::array<std::string_view, 15> description_table = {
    "invalid transform",
    "convert DOS text to UNIX text",
    "convert UNIX text to DOS text",
    "convert IBM code page 437 to ISO 8859 character set",
    "convert ISO 8859 to IBM code page 437 character set",
    "convert ISO 8859 text to HTML",
    "convert HTML to ISO 8859 text",
    "uuencode",
    "uudecode",
    "fold lines",
    "remove all leading spaces",
    "remove all trailing spaces",
    "remove all null characters",
    "convert tabs to spaces",
    "remove man page backspace - overstrikes",
};

std::string usage_text(std::string_view program_name);
std::string banner_text();

[[noreturn]] void stop_with_usage(int status);  // usage text, then the status
[[noreturn]] void stop_with_banner();           // banner, status 1

}  // namespace zet::cli
