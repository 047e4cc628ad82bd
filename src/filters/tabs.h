#pragma once
// Tab expansion.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zet::filters {

void tabs(std::size_t width);  // width > 0

// One line of tabs as read_line gives it, with its CR LF; the byte after it is
// below 27 and 8 more can be read.
void expand_line(std::span<const std::uint8_t> line, std::size_t width);

}  // namespace zet::filters
