#pragma once
// The ASCII classes and case of bytes, and decimal digits. Only A-Z and a-z
// have a case; no byte from 128 to 255 is a letter, a digit or whitespace.
// The classes take the byte as unsigned char: a char converts to its byte
// value and end_of_input to 255 (an int costs the hot loops more instructions:
// docs/benchmarks.md).

#include <cstddef>

namespace zet::io {

constexpr bool is_upper(unsigned char ch) { return ch >= 'A' && ch <= 'Z'; }
constexpr bool is_lower(unsigned char ch) { return ch >= 'a' && ch <= 'z'; }
constexpr bool is_letter(unsigned char ch) { return is_upper(ch) || is_lower(ch); }
constexpr bool is_digit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
// TAB, LF, VT, FF, CR and space.
constexpr bool is_whitespace(unsigned char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// A-Z as a-z; every other byte as it is.
template <typename Byte>
constexpr Byte lowered(Byte ch) {
    return is_upper(ch) ? static_cast<Byte>(ch + ('a' - 'A')) : ch;
}
// a-z as A-Z; every other byte as it is.
template <typename Byte>
constexpr Byte raised(Byte ch) {
    return is_lower(ch) ? static_cast<Byte>(ch - ('a' - 'A')) : ch;
}

inline constexpr std::size_t longest_decimal = 20;  // the digits of 2^64 - 1

// Writes the decimal digits of value at out, which has room for
// longest_decimal, and returns their end.
template <typename Byte>
constexpr Byte* write_decimal(unsigned long long value, Byte* out) {
    char reversed[longest_decimal];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = static_cast<Byte>(reversed[--count]);
    return out;
}

}  // namespace zet::io
