#pragma once
// Folding long lines at blanks.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zet::filters {

void fold(std::size_t width);  // width > 10

// Folds one line as read_line gives it (a NUL ends it early) to width and
// writes all of it.
void fold_line(std::span<const std::uint8_t> line, std::size_t width);

}  // namespace zet::filters
