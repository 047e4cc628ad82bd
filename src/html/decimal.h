#pragma once
// The decimal digits of the reference numbers, which go up by one from link
// to link: kept as text and counted up in place. Dividing by ten for every
// digit of both the marker and the footnote line cost a tenth of the run on a
// page with a link per 100 bytes.

#include <array>
#include <cstddef>

#include "io/ascii.h"

namespace zet::html {

struct Decimal {
    std::array<char, 24> digits{};  // digits[0..size) show the number; copy all 24 at once
    std::size_t size = 0;
};

// The digits of number (0 or more), valid until the next call.
inline const Decimal& decimal_digits(long number) {
    static Decimal shown;
    static long value = -1;
    if (number == value + 1 && value >= 0) {
        std::size_t at = shown.size;
        while (at > 0 && shown.digits[at - 1] == '9') shown.digits[--at] = '0';
        if (at > 0) {
            ++shown.digits[at - 1];
        } else {  // 9 to 10, 99 to 100: all zeros now
            shown.digits[0] = '1';
            shown.digits[shown.size++] = '0';
        }
    } else {
        char* digits = shown.digits.data();
        shown.size = static_cast<std::size_t>(
            io::write_decimal(static_cast<unsigned long long>(number), digits) - digits);
    }
    value = number;
    return shown;
}

}  // namespace zet::html
