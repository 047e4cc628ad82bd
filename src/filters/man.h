#pragma once
// Removing the backspace overstrikes of formatted manual pages.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zet::filters {

void man(std::size_t width);  // tab stops every width columns; width > 0

// One line of man as read_line gives it, with its CR LF; the byte after it is
// below 27 and 8 more can be read.
void overstrike_line(std::span<const std::uint8_t> line, std::size_t width);

}  // namespace zet::filters
