#pragma once
// Tab expansion, and man page overstrike removal.

namespace zet::filters {

void tabs();  // in tabs.cpp
void man();   // in man.cpp

}  // namespace zet::filters
