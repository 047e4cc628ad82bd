#pragma once
// Any byte stream to uuencode text.

namespace zet::uu {

void encode();

}  // namespace zet::uu
