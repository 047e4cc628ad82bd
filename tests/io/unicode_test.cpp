// The generated Unicode tables against the data files they were made from
// (Debian's unicode-data), read here line by line; and the UTF-8 sequences
// against their definition by bit patterns.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/unicode.h"
#include "io/utf8.h"
#include "support/unicode_data.h"

namespace zet::io {
namespace {

using testing::have_unicode_data;
using testing::unicode_code_points;
using testing::unicode_data;
constexpr char32_t code_points = unicode_code_points;

TEST(UnicodeTables, VersionIsThatOfTheDataFiles) {
    if (!have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    std::ifstream file(testing::unicode_data_dir + "EastAsianWidth.txt");
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, "# EastAsianWidth-" + std::string(unicode::version) + ".txt");
}

// Mn and Me are marks, Cf is format, East Asian W and F are wide (unlisted
// code points in the ideograph blocks and planes 2 and 3 are W, as the file's
// head says), all else is narrow.
TEST(UnicodeTables, ScreenClassOfEveryCodePointAsTheDataFilesGiveIt) {
    if (!have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    const auto& category = unicode_data().category;
    const auto& wide = unicode_data().wide;
    int wrong = 0;
    for (char32_t c = 0; c < code_points && wrong < 10; ++c) {
        ScreenClass expected = category[c] == "Mn" || category[c] == "Me" ? ScreenClass::mark
                               : category[c] == "Cf"                      ? ScreenClass::format
                               : wide[c]                                  ? ScreenClass::wide
                                                                          : ScreenClass::narrow;
        if (screen_class(c) != expected) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned long>(c);
            ++wrong;
        }
    }
    EXPECT_EQ(columns_of(screen_class(U'a')), 1u);
    EXPECT_EQ(columns_of(screen_class(U'\u6f22')), 2u);
    EXPECT_EQ(columns_of(screen_class(U'\u0301')), 0u);
    EXPECT_EQ(columns_of(screen_class(U'\u00ad')), 0u);
}

// The first character of the full canonical decomposition, found by
// following the first character of each mapping that has no <tag>.
TEST(UnicodeTables, DecompositionStartOfEveryCodePointAsTheDataFilesGiveIt) {
    if (!have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    std::map<char32_t, char32_t> first_of = unicode_data().first_of_decomposition;
    int wrong = 0;
    for (char32_t c = 0; c < code_points && wrong < 10; ++c) {
        char32_t expected = c;
        while (first_of.count(expected)) expected = first_of[expected];
        if (c >= 0xac00 && c <= 0xd7a3) expected = 0x1100 + (c - 0xac00) / 588;  // Hangul
        if (decomposition_start(c) != expected) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned long>(c);
            ++wrong;
        }
    }
    EXPECT_EQ(decomposition_start(U'\u0107'), U'c');       // ć
    EXPECT_EQ(decomposition_start(U'\u01d6'), U'u');       // ǖ, through ü
    EXPECT_EQ(decomposition_start(U'\u20ac'), U'\u20ac');  // € has none
}

// A valid sequence is the shortest form of a value 80..10FFFF other than a
// surrogate: the bytes that value's bit pattern gives.
std::string shortest_form(char32_t value) {
    std::string out;
    if (value < 0x800) {
        out += static_cast<char>(0xc0 | value >> 6);
    } else if (value < 0x10000) {
        out += static_cast<char>(0xe0 | value >> 12);
        out += static_cast<char>(0x80 | (value >> 6 & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | value >> 18);
        out += static_cast<char>(0x80 | (value >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (value >> 6 & 0x3f));
    }
    out += static_cast<char>(0x80 | (value & 0x3f));
    return out;
}

TEST(Utf8, EveryCharacterEncodesAndDecodesInItsShortestForm) {
    for (char32_t value = 0x80; value < code_points; ++value) {
        if (value >= 0xd800 && value <= 0xdfff) continue;
        std::string bytes = shortest_form(value);
        auto p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        ASSERT_EQ(sequence_length(p, p + bytes.size()), bytes.size()) << std::hex << static_cast<unsigned long>(value);
        ASSERT_EQ(decode_sequence(p, bytes.size()), value);
        std::uint8_t encoded[4];
        ASSERT_EQ(encode_character(value, encoded), bytes.size());
        ASSERT_EQ(std::string(encoded, encoded + bytes.size()), bytes);
        ASSERT_EQ(sequence_length(p, p + bytes.size() - 1), 0u) << "cut short";
    }
}

// Every two- and three-byte string, and every four-byte one with its last two
// bytes from a few: a sequence exactly when it is some value's shortest form.
TEST(Utf8, NoOtherBytesMakeASequence) {
    auto check = [](std::uint8_t* p, std::size_t n) {
        std::size_t length = sequence_length(p, p + n);
        if (length == 0) {
            for (std::size_t k = 2; k <= n; ++k) {
                char32_t value = 0;
                if (k == 2 && p[0] >= 0xc0) value = (p[0] & 0x1f) << 6 | (p[1] & 0x3f);
                if (k == 3 && p[0] >= 0xe0) value = (p[0] & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f);
                if (k == 4 && p[0] >= 0xf0)
                    value = (p[0] & 0x07) << 18 | (p[1] & 0x3f) << 12 | (p[2] & 0x3f) << 6 | (p[3] & 0x3f);
                if (value < 0x80 || value >= code_points || (value >= 0xd800 && value <= 0xdfff)) continue;
                ASSERT_NE(shortest_form(value), std::string(p, p + k))
                    << std::hex << int(p[0]) << " " << int(p[1]);
            }
            return;
        }
        char32_t value = decode_sequence(p, length);
        ASSERT_EQ(shortest_form(value), std::string(p, p + length));
        ASSERT_FALSE(value >= 0xd800 && value <= 0xdfff);
    };
    std::uint8_t bytes[4];
    for (int a = 0x80; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            bytes[0] = static_cast<std::uint8_t>(a);
            bytes[1] = static_cast<std::uint8_t>(b);
            check(bytes, 2);
            for (int c : {0x00, 0x7f, 0x80, 0xa5, 0xbf, 0xc0, 0xff}) {
                bytes[2] = static_cast<std::uint8_t>(c);
                check(bytes, 3);
                for (int d : {0x41, 0x80, 0xbf, 0xc0}) {
                    bytes[3] = static_cast<std::uint8_t>(d);
                    check(bytes, 4);
                }
            }
        }
}

}  // namespace
}  // namespace zet::io
