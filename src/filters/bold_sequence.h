#pragma once
// man's one rule for UTF-8 without -u: bold of a character of several bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/utf8.h"

namespace zet::filters {

// How many positions the BS at bs backs up: the length of a complete UTF-8
// sequence (2 to 4 bytes) that stands both just before it and just after it
// within [line, line_end), bold as a terminal formatter writes it, so that the
// first copy and the BS are taken out; else 1, today's rule.
inline std::size_t backspace_reach(const std::uint8_t* bs, const std::uint8_t* line,
                                   const std::uint8_t* line_end) {
    if (bs[1] < 0xc2) return 1;
    std::size_t length = io::sequence_length(bs + 1, line_end);
    if (length == 0 || bs - line < static_cast<std::ptrdiff_t>(length)) return 1;
    return std::memcmp(bs - length, bs + 1, length) == 0 ? length : 1;
}

}  // namespace zet::filters
