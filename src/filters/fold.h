#pragma once
// Folding long lines at blanks.

#include <cstdint>
#include <span>

namespace zet::filters {

void fold();

// Folds one line as read_line gives it (a NUL ends it early) to settings.width
// and writes all of it.
void fold_line(std::span<const std::uint8_t> line);

}  // namespace zet::filters
