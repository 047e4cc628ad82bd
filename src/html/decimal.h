#pragma once
// The decimal digits of the reference numbers, written twice per link: in the
// marker and in the footnote line. Dividing by ten for every digit cost a
// tenth of the run on a page with a link per 100 bytes; counting the digits
// up in place, byte by byte, made each copy of them wait for those stores.
// Up to eight digits are worked out in one word, stored and copied whole.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/ascii.h"
#include "io/byte_masks.h"

namespace zet::html {

struct Decimal {
    std::array<char, 24> digits{};  // digits[0..size) show the number
    std::size_t size = 0;
};

// The eight decimal digits of number (below 100000000), leading zeros
// included, the first in the low byte: four lanes of two digits, then eight
// of one, each split by a multiplication in place of a division.
constexpr std::uint64_t eight_digit_values(std::uint32_t number) {
    std::uint64_t fours = number / 10000 | std::uint64_t{number % 10000} << 32;
    std::uint64_t high_pairs = (fours * 5243 >> 19) & 0x0000007f0000007f;  // /100 below 43699
    std::uint64_t pairs = high_pairs | (fours - high_pairs * 100) << 16;
    std::uint64_t tens = (pairs * 103 >> 10) & 0x000f000f000f000f;  // /10 below 179
    return tens | (pairs - tens * 10) << 8;
}

// The digits of number (1 or more), valid until the next call.
inline const Decimal& decimal_digits(long number) {
    static Decimal shown;
    if (number > 0 && number < 100000000) {
        std::uint64_t values = eight_digit_values(static_cast<std::uint32_t>(number));
        auto zeros = static_cast<std::size_t>(std::countr_zero(values)) / 8;  // leading
        io::store_word(reinterpret_cast<std::uint8_t*>(shown.digits.data()),
                       (values | 0x3030303030303030) >> 8 * zeros);
        shown.size = 8 - zeros;
    } else {
        char* digits = shown.digits.data();
        shown.size = static_cast<std::size_t>(
            io::write_decimal(static_cast<unsigned long long>(number), digits) - digits);
    }
    return shown;
}

// Writes the digits at out, which has room for 24 bytes: eight of them as
// decimal_digits stored them, or all 24.
inline void copy_digits(const Decimal& number, std::uint8_t* out) {
    if (number.size <= 8)
        std::memcpy(out, number.digits.data(), 8);
    else
        std::memcpy(out, number.digits.data(), number.digits.size());
}

}  // namespace zet::html
