#pragma once
// Tab expansion, and man page overstrike removal.

#include <cstddef>

namespace zet::filters {

void tabs(std::size_t width);  // in tabs.cpp; width > 0
void man(std::size_t width);   // in man.cpp; width > 0

}  // namespace zet::filters
