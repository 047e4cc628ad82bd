#pragma once
// Folding long lines at blanks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "filters/lines.h"

namespace zet::filters {

void fold(std::size_t width);  // width > 10

// Folds one line as read_line gives it (a NUL ends it early) to width and
// writes all of it.
void fold_line(std::span<const std::uint8_t> line, std::size_t width);

// The walk over the whole lines of [from, end) of fold -u (each_walked_utf8_line).
Walked fold_walk_utf8(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul,
                      std::size_t width);

}  // namespace zet::filters
