#pragma once
// UTF-8 sequences: which bytes make one, and the character they encode.

#include <cstddef>
#include <cstdint>

namespace zet::io {

// The length (2 to 4) of the valid multibyte sequence at p, whose bytes lie
// before end, or 0 when none begins there: a lead byte C2..F4 followed by its
// continuation bytes, without overlong forms, surrogates or values beyond
// 10FFFF.
constexpr std::size_t sequence_length(const std::uint8_t* p, const std::uint8_t* end) {
    std::uint8_t lead = p[0];
    std::size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
    if (length == 0 || end - p < static_cast<std::ptrdiff_t>(length)) return 0;
    // The second byte's range depends on the lead; the others are 80..BF.
    std::uint8_t low = 0x80, high = 0xbf;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80) return 0;
    return length;
}

// The character of the valid sequence of length bytes at p.
constexpr char32_t decode_sequence(const std::uint8_t* p, std::size_t length) {
    switch (length) {
    case 2: return static_cast<char32_t>((p[0] & 0x1f) << 6 | (p[1] & 0x3f));
    case 3: return static_cast<char32_t>((p[0] & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f));
    default:
        return static_cast<char32_t>((p[0] & 0x07) << 18 | (p[1] & 0x3f) << 12 |
                                     (p[2] & 0x3f) << 6 | (p[3] & 0x3f));
    }
}

// Writes the UTF-8 of ch (at most 10FFFF) at out and gives its length.
constexpr std::size_t encode_character(char32_t ch, std::uint8_t* out) {
    if (ch < 0x80) {
        out[0] = static_cast<std::uint8_t>(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xc0 | ch >> 6);
        out[1] = static_cast<std::uint8_t>(0x80 | (ch & 0x3f));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xe0 | ch >> 12);
        out[1] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3f));
        out[2] = static_cast<std::uint8_t>(0x80 | (ch & 0x3f));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xf0 | ch >> 18);
    out[1] = static_cast<std::uint8_t>(0x80 | (ch >> 12 & 0x3f));
    out[2] = static_cast<std::uint8_t>(0x80 | (ch >> 6 & 0x3f));
    out[3] = static_cast<std::uint8_t>(0x80 | (ch & 0x3f));
    return 4;
}

}  // namespace zet::io
