#pragma once
// uuencode text back to its bytes; true when the input ended without an "end" line.

namespace zet::uu {

bool decode();

}  // namespace zet::uu
