#pragma once
// Code page 437 <-> ISO 8859-1: bytes 0..126 pass, 127..255 go through a map.

#include <array>
#include <cstdint>

namespace zet::filters {

using ByteMap = std::array<std::uint16_t, 129>;  // entry i serves input byte 127 + i

extern const ByteMap ibm_iso_map;
extern const ByteMap iso_ibm_map;

void map_high_bytes(const ByteMap& map);

}  // namespace zet::filters
