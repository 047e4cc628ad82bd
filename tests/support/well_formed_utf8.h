#pragma once
// The table of well-formed UTF-8 byte sequences, for the checks of the tests
// and the fuzzers: written from the table, not from the program's decoders.

#include <cstddef>
#include <string_view>

namespace zet::testing {

// The length of the well-formed sequence at i, 0 for none (a byte below 80 is
// one of length 1), and its character in ch.
inline std::size_t well_formed_sequence(std::string_view s, std::size_t i, char32_t& ch) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (at(i) < 0x80) {
        ch = at(i);
        return 1;
    }
    struct Row {
        unsigned first, last, length, second_low, second_high;
    };
    static constexpr Row rows[] = {
        {0xc2, 0xdf, 2, 0x80, 0xbf}, {0xe0, 0xe0, 3, 0xa0, 0xbf}, {0xe1, 0xec, 3, 0x80, 0xbf},
        {0xed, 0xed, 3, 0x80, 0x9f}, {0xee, 0xef, 3, 0x80, 0xbf}, {0xf0, 0xf0, 4, 0x90, 0xbf},
        {0xf1, 0xf3, 4, 0x80, 0xbf}, {0xf4, 0xf4, 4, 0x80, 0x8f},
    };
    for (const Row& row : rows) {
        if (at(i) < row.first || at(i) > row.last) continue;
        if (i + row.length > s.size() || at(i + 1) < row.second_low || at(i + 1) > row.second_high)
            return 0;
        ch = at(i) & (0xff >> (row.length + 1));
        for (std::size_t k = 1; k < row.length; ++k) {
            if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
            ch = ch << 6 | (at(i + k) & 0x3f);
        }
        return row.length;
    }
    return 0;
}

inline std::size_t well_formed_sequence(std::string_view s, std::size_t i) {
    char32_t ch;
    return well_formed_sequence(s, i, ch);
}

}  // namespace zet::testing
