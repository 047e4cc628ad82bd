#pragma once
// The decimal digits of the reference numbers, which go up by one from link
// to link: kept as text and counted up in place. Dividing by ten for every
// digit of both the marker and the footnote line cost a tenth of the run on a
// page with a link per 100 bytes.

#include <cstddef>
#include <string_view>

namespace zet::html {

// The digits of number (0 or more), valid until the next call.
inline std::string_view decimal_digits(long number) {
    static char digits[24];
    static std::size_t first = sizeof digits;  // digits[first..] show the number
    static long shown = -1;
    if (number == shown + 1 && shown >= 0) {
        std::size_t at = sizeof digits;
        while (at > first && digits[at - 1] == '9') digits[--at] = '0';
        if (at == first)
            digits[--first] = '1';
        else
            ++digits[at - 1];
    } else {
        first = sizeof digits;
        for (long rest = number; first == sizeof digits || rest != 0; rest /= 10)
            digits[--first] = static_cast<char>('0' + rest % 10);
    }
    shown = number;
    return {digits + first, sizeof digits - first};
}

}  // namespace zet::html
