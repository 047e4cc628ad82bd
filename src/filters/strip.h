#pragma once
// Removing whitespace at the start or the end of every line.

namespace zet::filters {

void leading();
void trailing();

}  // namespace zet::filters
