#pragma once
// Reference numbers in decimal, written into a buffer: the markers and the
// footnote lines need one per link, and a per-digit io::put_byte cost a tenth
// of the run on a page with a link per 100 bytes.

#include <cstdint>

namespace zet::html {

// Writes the digits of number (0 or more) at out and gives the end.
inline std::uint8_t* write_decimal(std::uint8_t* out, long number) {
    int digits = 1;
    for (long rest = number / 10; rest != 0; rest /= 10) ++digits;
    std::uint8_t* end = out + digits;
    do {
        *--end = static_cast<std::uint8_t>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    return out + digits;
}

}  // namespace zet::html
