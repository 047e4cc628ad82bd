// The ASCII classes and case against the C library's in the "C" locale, for
// every byte value, and the decimal digits against std::to_chars.

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "io/ascii.h"

namespace zet::io {
namespace {

TEST(Ascii, ClassesAndCaseAsTheCLocaleHasThem) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        auto byte = static_cast<unsigned char>(b);
        EXPECT_EQ(is_upper(byte), std::isupper(b) != 0);
        EXPECT_EQ(is_lower(byte), std::islower(b) != 0);
        EXPECT_EQ(is_letter(byte), std::isalpha(b) != 0);
        EXPECT_EQ(is_digit(byte), std::isdigit(b) != 0);
        EXPECT_EQ(is_whitespace(byte), std::isspace(b) != 0);
        EXPECT_EQ(lowered(byte), std::tolower(b));
        EXPECT_EQ(raised(byte), std::toupper(b));
        // A char from 128 on is negative where char is signed: the same class.
        auto ch = static_cast<char>(byte);
        EXPECT_EQ(is_whitespace(ch), is_whitespace(byte));
        EXPECT_EQ(static_cast<unsigned char>(lowered(ch)), lowered(byte));
    }
    EXPECT_FALSE(is_digit(-1) || is_letter(-1) || is_whitespace(-1)) << "end_of_input";
}

constexpr bool writes_at_compile_time() {
    char digits[longest_decimal] = {};
    return write_decimal(305, digits) == digits + 3 && digits[0] == '3' && digits[2] == '5';
}
static_assert(writes_at_compile_time());

TEST(Ascii, DecimalDigitsAsToCharsWritesThem) {
    constexpr auto most = std::numeric_limits<unsigned long long>::max();
    for (unsigned long long value : {0ULL, 1ULL, 9ULL, 10ULL, 99ULL, 100ULL, 65535ULL,
                                     1000000007ULL, most / 10, most - 1, most}) {
        char expected[longest_decimal];
        char* expected_end = std::to_chars(expected, expected + sizeof expected, value).ptr;
        std::uint8_t got[longest_decimal + 1];
        got[longest_decimal] = 0xAA;  // past the room: untouched
        std::uint8_t* end = write_decimal(value, got);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got), reinterpret_cast<char*>(end)),
                  std::string(expected, expected_end));
        EXPECT_EQ(got[longest_decimal], 0xAA);
    }
}

}  // namespace
}  // namespace zet::io
