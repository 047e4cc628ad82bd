// decode against a plain form of its rules written here a byte at a time, on
// random uuencode text with every kind of damage a line can take and on lines
// placed across the end of an input block: the fast paths (lines taken in
// place, one range check for clean lines, two groups at once) must write the
// very same bytes, find the same "end" line and tick as often.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "uu/decode.h"

namespace zet::uu {
namespace {

using namespace std::string_literals;

struct Decoded {
    std::string out;
    bool missing_end = true;
    int ticks = 0;
};

int six_bits(std::uint8_t ch) { return (ch - 32) & 63; }

// Signed 8-bit compares, as the rules make them.
bool outside_group_range(char ch) {
    auto value = static_cast<std::int8_t>(ch);
    return value < ' ' || value > '`';
}

bool is_trailing_blank(char ch) { return ch == ' ' || ch == '\n' || ch == '\r'; }

Decoded plain_decode(std::string_view input) {
    Decoded d;
    bool end_allowed = false;
    for (std::size_t at = 0;;) {
        ++d.ticks;
        if (at == input.size()) return d;
        // A line as read_line with limit 80 stores it: up to its LF, or 79 bytes.
        std::size_t size = 0;
        while (at + size < input.size() && size < 79 && input[at + size++] != '\n') {
        }
        std::string_view line = input.substr(at, size);
        at += size;

        auto first = static_cast<std::uint8_t>(line[0]);
        int length = first >= 'a' && first <= 127 ? 0 : six_bits(first);
        std::string_view body = line.substr(1);
        body = body.substr(0, body.find('\0'));
        std::string_view text = line.substr(0, line.find('\0'));
        if (end_allowed && (text == "end\r\n" || body == "end\r\n")) {
            d.missing_end = false;
            return d;
        }
        end_allowed = length == 0 || first == '\r';
        if (length > 45) length = 0;
        if (length != 0) {
            int body_length = static_cast<int>(body.size());
            int expected = (length + 2) / 3 * 4;
            int trimmed = body_length - 1;
            while (trimmed > 0 && is_trailing_blank(body[trimmed - 1])) --trimmed;
            if (body_length < 4 || body_length > 65 || trimmed > expected || body_length < expected)
                length = 0;
        }
        if (length != 0) {
            for (char ch : body.substr(0, body.find('\r')))
                if (outside_group_range(ch)) length = 0;
        }
        for (std::size_t g = 0; length > 0; g += 4, length -= 3) {
            unsigned bits = 0;
            for (std::size_t k = 0; k < 4; ++k)
                bits = bits << 6 | six_bits(static_cast<std::uint8_t>(body[g + k]));
            for (int k = 0; k < std::min(length, 3); ++k)
                d.out += static_cast<char>(bits >> (16 - 8 * k));
        }
    }
}

// A data line for the bytes, with spaces or backquotes for zero, and CR LF.
std::string data_line(std::mt19937& rng, std::size_t count) {
    bool backquotes = rng() % 2;
    auto character = [&](unsigned value) {
        return value == 0 && backquotes ? '`' : static_cast<char>(' ' + value);
    };
    std::string line(1, character(static_cast<unsigned>(count)));
    for (std::size_t i = 0; i < count; i += 3) {
        unsigned bits = (rng() & 0xffffff);
        for (int k = 3; k >= 0; --k) line += character(bits >> (6 * k) & 63);
    }
    return line + "\r\n";
}

// One line of uuencode text, whole or damaged in one of the ways that the
// tests of decode tell apart.
std::string some_line(std::mt19937& rng) {
    std::size_t count = rng() % 3 ? 45 : 1 + rng() % 45;
    std::string line = data_line(rng, count);
    std::size_t groups_end = line.size() - 2;
    switch (rng() % 16) {
    case 0: line.erase(groups_end - 1 - rng() % 4, 1 + rng() % 4); break;  // trailing bytes lost
    case 1: line.insert(groups_end, std::string(1 + rng() % 5, ' ')); break;
    case 2: line[1 + rng() % (line.size() - 1)] = '\0'; break;
    case 3: line.erase(groups_end, 1); break;  // a bare LF
    case 4: line[1 + rng() % (groups_end - 1)] = static_cast<char>(128 + rng() % 128); break;
    case 5: line[1 + rng() % (groups_end - 1)] = '\t'; break;
    case 6: line[0] = static_cast<char>(line[0] + 128); break;  // a length byte above 127
    case 7: line[0] = static_cast<char>('a' + rng() % 31); break;
    case 8: line.erase(line.size() - 2); break;  // runs on into the next line
    case 9: return rng() % 2 ? "end\r\n" : " end\r\n"s;
    case 10: return rng() % 2 ? "`\r\n" : " \r\n"s;
    case 11: return rng() % 2 ? "\r\n" : "\n"s;
    case 12: return "end\n";
    case 13: {  // random bytes of the kinds that matter
        const std::string kinds = " `!M\r\n\0end\xa0\x8d~\t"s;
        std::string junk;
        for (std::size_t i = 0, n = rng() % 90; i < n; ++i) junk += kinds[rng() % kinds.size()];
        return junk + "\r\n";
    }
    default: break;  // most lines stay whole
    }
    return line;
}

std::string random_text(std::mt19937& rng, std::size_t size) {
    std::string text;
    while (text.size() < size) text += some_line(rng);
    return text;
}

std::vector<std::string> make_inputs() {
    std::vector<std::string> all;
    std::mt19937 rng(5);
    const std::size_t block = io::block_size;
    for (int i = 0; i < 4; ++i) all.push_back(random_text(rng, 3 * block + rng() % 1000));
    // A data line, an end line or a damaged line that begins at each of the
    // last 81 bytes of a block and so lies across its end.
    for (std::size_t before_end = 0; before_end <= 80; ++before_end) {
        std::string text = "begin 644 name\r\n";
        while (text.size() + 63 <= block - before_end) text += data_line(rng, 45);
        text += std::string(block - before_end - text.size(), 'x') + "\r\n";
        for (int k = 0; k < 4; ++k) text += some_line(rng);
        text += data_line(rng, 45) + data_line(rng, 7) + "`\r\nend\r\n";
        all.push_back(text);
    }
    all.push_back("");
    all.push_back(data_line(rng, 45).substr(0, 40));  // no line end at the end of the input
    return all;
}

TEST(DecodeDifferential, AgreesWithThePlainFormOnDamagedText) {
    for (const std::string& input : make_inputs()) {
        Decoded expected = plain_decode(input);
        bool missing = false;
        auto got = testing::capture(input, [&] { missing = decode(); }, true);
        ASSERT_SAME_BYTES(got.out, expected.out) << "input of " << input.size() << " bytes";
        EXPECT_EQ(missing, expected.missing_end) << "input of " << input.size() << " bytes";
        EXPECT_SAME_BYTES(got.diag, testing::ticks(expected.ticks)) << "input of " << input.size();
    }
}

}  // namespace
}  // namespace zet::uu
