#pragma once
// uuencode text back to its bytes; true when the input ended without an "end" line.

#include <cstdint>
#include <span>

namespace zet::uu {

// Decodes every CR LF line that passes the plausibility tests, skips the others
// silently, and stops at the "end" line (true when the input ended first).
bool decode();

// The four characters at group give three bytes, all stored at out (room for
// three); gives out moved on by count, 1, 2, or 3 for 3 and more.
std::uint8_t* decode_group(const std::uint8_t* group, int count, std::uint8_t* out);

// True when a byte of body before its first CR (or its end) lies outside space
// to backquote; bytes 128 to 255 and every control byte are outside.
bool has_bad_char(std::span<const std::uint8_t> body);

}  // namespace zet::uu
