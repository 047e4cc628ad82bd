#pragma once
// Removing the backspace overstrikes of formatted manual pages.

#include <cstddef>

namespace zet::filters {

void man(std::size_t width);  // tab stops every width columns; width > 0

}  // namespace zet::filters
