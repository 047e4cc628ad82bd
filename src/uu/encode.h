#pragma once
// Any byte stream to uuencode text.

namespace zet::uu {

// "begin 644 <base name of the input>", one data line per 45 input bytes, " " and "end",
// every line ending in CR LF.
void encode();

}  // namespace zet::uu
