#pragma once
// Any byte stream to uuencode text.

#include <string_view>

namespace zet::uu {

// "begin 644 <base name of the input>", one data line per 45 input bytes, "`" and "end",
// every line ending in CR LF; a backquote stands for zero, so no line ends in a space.
void encode(std::string_view input_name);

}  // namespace zet::uu
