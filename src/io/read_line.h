#pragma once
// Line reading with a length limit.

#include <cstddef>
#include <cstdint>

namespace zet::io {

// Reads into buffer until a LF has been stored (it stays in the buffer), or
// limit - 1 bytes have been stored, or the input ends; then stores a NUL after
// the last byte. Gives the number of bytes stored, 0 when the input ended before
// any byte. A longer line comes as several results; only the last ends in LF.
std::size_t read_line(std::uint8_t* buffer, std::size_t limit);

}  // namespace zet::io
