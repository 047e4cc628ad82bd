// Each form of the full data line against the rules taken a character at a
// time: 45 bytes as 60 characters, and back, with every character outside
// space to backquote found wherever it stands.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "uu/full_lines.h"

namespace zet::uu {
namespace {

using Line = std::array<std::uint8_t, full_bytes>;
using Characters = std::array<std::uint8_t, full_characters>;

// Each group of three bytes is 24 bits, cut into four values of six bits, top
// first; a value is its character minus 32, and zero is the backquote.
Characters plain_encode(const Line& bytes) {
    Characters chars{};
    for (std::size_t group = 0; group < 15; ++group) {
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k) bits = bits << 8 | bytes[3 * group + k];
        for (std::size_t k = 0; k < 4; ++k) {
            unsigned value = bits >> (18 - 6 * k) & 63;
            chars[4 * group + k] = static_cast<std::uint8_t>(value == 0 ? '`' : 32 + value);
        }
    }
    return chars;
}

// A character from space to backquote stands for its distance from space,
// modulo 64; the four of a group give its three bytes, top first.
Line plain_decode(const Characters& chars) {
    Line bytes{};
    for (std::size_t group = 0; group < 15; ++group) {
        unsigned bits = 0;
        for (std::size_t k = 0; k < 4; ++k) bits = bits << 6 | ((chars[4 * group + k] - 32) % 64);
        for (std::size_t k = 0; k < 3; ++k)
            bytes[3 * group + k] = static_cast<std::uint8_t>(bits >> (16 - 8 * k));
    }
    return bytes;
}

std::string text(const auto& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A form's functions, with the bytes around the line to see that it neither
// reads nor writes beyond what it may.
struct Form {
    const char* name;
    void (*encode_line)(const std::uint8_t*, std::uint8_t*);
    bool (*decode_line)(const std::uint8_t*, std::uint8_t*);
};

std::vector<Form> forms() {
    std::vector<Form> all = {{"words", words::Kernel::encode_line, words::Kernel::decode_line}};
#if defined(ZET_UU_SHUFFLES)
    if (cpu_has_line_form(LineForm::ssse3))
        all.push_back({"SSSE3", shuffles::Ssse3::encode_line, shuffles::Ssse3::decode_line});
    if (cpu_has_line_form(LineForm::avx2))
        all.push_back({"AVX2", shuffles::Avx2::encode_line, shuffles::Avx2::decode_line});
#endif
    return all;
}

std::vector<Line> lines_of_bytes() {
    std::vector<Line> lines;
    Line zeros{}, ones{}, counting{};
    ones.fill(0xff);
    for (std::size_t i = 0; i < full_bytes; ++i) counting[i] = static_cast<std::uint8_t>(i * 37);
    lines.push_back(zeros);
    lines.push_back(ones);
    lines.push_back(counting);
    // Every byte value in every place of a line: value v at place v mod 45 and more.
    for (unsigned start = 0; start < 256; ++start) {
        Line line{};
        for (std::size_t i = 0; i < full_bytes; ++i) line[i] = static_cast<std::uint8_t>(start + i * 91);
        lines.push_back(line);
    }
    // A single set bit anywhere: each of the 360 bits lands in its own value.
    for (std::size_t bit = 0; bit < 8 * full_bytes; ++bit) {
        Line line{};
        line[bit / 8] = static_cast<std::uint8_t>(0x80 >> bit % 8);
        lines.push_back(line);
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        Line line;
        for (auto& byte : line) byte = static_cast<std::uint8_t>(rng());
        lines.push_back(line);
    }
    return lines;
}

TEST(FullLines, EncodeAgreesWithTheRules) {
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        for (const Line& line : lines_of_bytes()) {
            std::array<std::uint8_t, full_characters + 2> out;
            out.fill('#');
            form.encode_line(line.data(), out.data() + 1);
            ASSERT_SAME_BYTES(text(out), "#" + text(plain_encode(line)) + "#");
        }
    }
}

// The characters of every line encoded, the same with spaces for zero, and
// random characters from space to backquote. A form writes the 45 bytes and at
// most 4 more, which the next line's bytes overwrite.
TEST(FullLines, DecodeAgreesWithTheRules) {
    std::vector<Characters> inputs;
    for (const Line& line : lines_of_bytes()) {
        Characters chars = plain_encode(line);
        inputs.push_back(chars);
        for (auto& ch : chars) ch = ch == '`' ? ' ' : ch;
        inputs.push_back(chars);
    }
    std::mt19937 rng(12);
    for (int i = 0; i < 2000; ++i) {
        Characters chars;
        for (auto& ch : chars) ch = static_cast<std::uint8_t>(' ' + rng() % 65);
        inputs.push_back(chars);
    }
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        for (const Characters& chars : inputs) {
            std::array<std::uint8_t, full_bytes + 5> out;
            out.fill('#');
            ASSERT_TRUE(form.decode_line(chars.data(), out.data())) << text(chars);
            ASSERT_SAME_BYTES(text(out).substr(0, full_bytes), text(plain_decode(chars)));
            ASSERT_EQ(out[full_bytes + 4], '#');
        }
    }
    EXPECT_EQ(text(plain_decode(plain_encode(lines_of_bytes()[2]))), text(lines_of_bytes()[2]));
}

// One character outside space to backquote, of each kind next to the edges
// and beyond, in each of the 60 places: no form takes the line.
TEST(FullLines, DecodeRefusesEveryCharacterOutsideSpaceToBackquote) {
    const std::vector<std::uint8_t> outside = {0, '\t', '\r', '\n', 31, 'a', 127, 128, 160, 224, 255};
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        for (std::size_t place = 0; place < full_characters; ++place) {
            for (std::uint8_t ch : outside) {
                Characters chars;
                chars.fill('M');
                chars[place] = ch;
                std::array<std::uint8_t, full_bytes + 4> out;
                EXPECT_FALSE(form.decode_line(chars.data(), out.data()))
                    << "byte " << int{ch} << " at " << place;
            }
            for (std::uint8_t ch : {std::uint8_t{' '}, std::uint8_t{'`'}}) {
                Characters chars;
                chars.fill('M');
                chars[place] = ch;
                std::array<std::uint8_t, full_bytes + 4> out;
                EXPECT_TRUE(form.decode_line(chars.data(), out.data())) << "byte " << int{ch};
            }
        }
    }
}

}  // namespace
}  // namespace zet::uu
