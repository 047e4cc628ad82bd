#pragma once
// Tab expansion.

#include <cstddef>

namespace zet::filters {

void tabs(std::size_t width);  // width > 0

}  // namespace zet::filters
