#pragma once
// What the line filters share: the line limit and the end of a line's text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zet::filters {

// read_line with this limit stores at most 997 bytes and a NUL after them.
inline constexpr std::size_t line_limit = 998;
using LineBuffer = std::array<std::uint8_t, 1000>;

// The bytes read before the first NUL: fold, leading and trailing end a line
// there, line end included.
inline std::span<const std::uint8_t> up_to_nul(std::span<const std::uint8_t> line) {
    const void* nul = std::memchr(line.data(), 0, line.size());
    if (!nul) return line;
    return line.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - line.data()));
}

}  // namespace zet::filters
