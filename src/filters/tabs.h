#pragma once
// Tab expansion, and man page overstrike removal.

namespace zet::filters {

void tabs();
void man();

}  // namespace zet::filters
