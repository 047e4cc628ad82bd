#pragma once
// The characters of windows-1252, which browsers read for the numeric
// references 128 to 159 and for pages in ISO 8859-1.

#include <array>
#include <cstdint>

namespace zet::html {

// Bytes 128 to 159; the five that windows-1252 leaves free stand for
// themselves, as browsers read them. Every other byte is its own character.
inline constexpr std::array<char32_t, 32> windows_1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 128..135
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 136..143
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 144..151
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 152..159
};

constexpr char32_t windows_1252(std::uint8_t byte) {
    return byte >= 0x80 && byte < 0xa0 ? windows_1252_high[byte - 0x80] : byte;
}

}  // namespace zet::html
