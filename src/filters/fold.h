#pragma once
// Folding long lines at blanks.

namespace zet::filters {

void fold();

}  // namespace zet::filters
