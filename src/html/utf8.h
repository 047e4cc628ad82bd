#pragma once
// UTF-8 sequences told apart from bytes that begin none, also where the
// bytes at hand end inside one; written out by io::encode_character.

#include <cstddef>
#include <cstdint>

#include "io/utf8.h"

namespace zet::html {

inline constexpr char32_t replacement_character = 0xFFFD;

// The length of the UTF-8 sequence at bytes (2 to 4, or 1 for ASCII), with
// count bytes readable there; 0 when no valid sequence begins there (a stray
// continuation byte, a lead byte of an overlong form, of a surrogate or of a
// character beyond 10FFFF, or a sequence broken off), and -1 when the bytes
// end before the sequence does but are right so far.
constexpr int utf8_sequence(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t lead = bytes[0];
    if (lead < 0x80) return 1;
    int length = lead >= 0xc2 && lead <= 0xdf   ? 2
                 : lead >= 0xe0 && lead <= 0xef ? 3
                 : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                : 0;
    if (length == 0) return 0;
    // The second byte's range depends on the lead: E0 needs A0..BF (no
    // overlong form), ED 80..9F (no surrogate), F0 90..BF, F4 80..8F.
    std::uint8_t low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    std::uint8_t high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= count) return -1;
        std::uint8_t ch = bytes[i];
        if (i == 1 ? ch < low || ch > high : (ch & 0xc0) != 0x80) return 0;
    }
    return length;
}

}  // namespace zet::html
