#pragma once
// What the -u forms need to know of a character: how many columns it takes on
// screen, whether it is a mark of the character before it, and how its
// canonical decomposition begins. From the generated tables of
// io/unicode_tables.h.

#include <algorithm>
#include <cstdint>

#include "io/unicode_tables.h"

namespace zet::io {

enum class ScreenClass : std::uint8_t {
    mark,    // Mn, Me: no column, it belongs to the character before it
    format,  // Cf: no column
    narrow,  // one column
    wide,    // East Asian width W or F: two columns
};

inline ScreenClass screen_class(char32_t ch) {
    if (ch >= 0x110000) return ScreenClass::narrow;
    std::uint8_t packed = unicode::class_bits[unicode::class_block[ch >> 8]][(ch & 0xff) >> 2];
    return static_cast<ScreenClass>(packed >> (2 * (ch & 3)) & 3);
}

// 0, 0, 1 or 2.
inline unsigned columns_of(ScreenClass kind) {
    return kind == ScreenClass::wide ? 2 : kind == ScreenClass::narrow ? 1 : 0;
}

// The first character of the canonical decomposition (NFD) of ch, or ch itself
// when it has none.
inline char32_t decomposition_start(char32_t ch) {
    constexpr char32_t hangul_first = 0xac00, hangul_last = 0xd7a3, per_leading = 21 * 28;
    if (ch >= hangul_first && ch <= hangul_last) return 0x1100 + (ch - hangul_first) / per_leading;
    const auto& table = unicode::decompositions;
    auto hit = std::lower_bound(table.begin(), table.end(), ch,
                                [](const unicode::Decomposition& d, char32_t c) { return d.character < c; });
    return hit != table.end() && hit->character == ch ? hit->first : ch;
}

}  // namespace zet::io
