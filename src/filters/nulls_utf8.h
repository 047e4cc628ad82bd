#pragma once
// nulls -u: UTF-16 text becomes UTF-8, any other input loses its NULs.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zet::filters {

enum class Utf16 { none, little_endian, big_endian };

// What the start of an input (its first 4,096 bytes, or all of a shorter one)
// shows: a byte order mark FF FE or FE FF, or at least 8 NULs, all at even
// offsets (big-endian) or all at odd ones (little-endian).
Utf16 utf16_order(std::span<const std::uint8_t> start);

// UTF-16 input, told by utf16_order, becomes UTF-8: surrogate pairs are
// joined, a lone surrogate or an odd last byte gives U+FFFD, the byte order
// mark and U+0000 are dropped and every other character, CR and LF too, is
// kept. Any other input loses its NULs, as nulls does.
void nulls_utf8();

}  // namespace zet::filters
