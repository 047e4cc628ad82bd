// man, in-process, at W = 4 unless a case says otherwise.

#include <gtest/gtest.h>

#include <random>

#include "filters/line_cases.h"
#include "filters/man.h"
#include "filters/man_forms.h"

namespace zet::filters {
namespace {

using namespace std::string_literals;

std::string spaces(std::size_t count) { return std::string(count, ' '); }

TEST(Man, RemovesOverstrikes) {
    check_lines(man, 4, {
        {"bold", "B\bBo\bol\bld\bd\n", "Bold\r\n", 1},
        {"underlined", "_\bu_\bn\n", "un\r\n", 1},
        {"the last byte wins", "u\b_\n", "_\r\n", 1},
        {"BS at column 0 does nothing", "\bx\n", "x\r\n", 1},
        {"bytes backed over are not written", "abc\b\b\n", "a\r\n", 1},
        {"two BS then a run", "ab\b\bcd\n", "cd\r\n", 1},
        {"overstrikes inside a word", "ab\bcd\bef\n", "acef\r\n", 1},
        {"a run of bold backed over again", "a\bbc\b\bde\n", "de\r\n", 1},
        {"FF is dropped", "a\fb\n", "ab\r\n", 1},
        {"bold words among plain ones",
         "see l\bls\bs(1) and _\bf_\bi_\bl_\be for more\n", "see ls(1) and file for more\r\n", 1},
    });
}

// A bold character of several bytes is the same sequence before and after
// the BS; every other pattern backs up one byte, as for ISO 8859-1 pages.
TEST(Man, BoldCharactersOfSeveralBytes) {
    check_lines(man, 4, {
        {"bold of two bytes", "\xc3\x9c\b\xc3\x9c" "ber\n", "\xc3\x9c" "ber\r\n", 1},
        {"bold of three bytes", "a\xe6\xbc\xa2\b\xe6\xbc\xa2z\n", "a\xe6\xbc\xa2z\r\n", 1},
        {"bold of four bytes", "\xf0\x9f\x98\x80\b\xf0\x9f\x98\x80\n", "\xf0\x9f\x98\x80\r\n", 1},
        {"a bold word", "\xc3\xa4\b\xc3\xa4n\bnd\bde\ber\br\xc3\xbc\b\xc3\xbcn\bng\bg\n",
         "\xc3\xa4nder\xc3\xbcng\r\n", 1},
        {"bold twice over", "\xc3\x9c\b\xc3\x9c\b\xc3\x9c\n", "\xc3\x9c\r\n", 1},
        {"underlined stays as it was", "_\b\xc3\x9c_\b\xe2\x80\x90\n", "\xc3\x9c\xe2\x80\x90\r\n", 1},
        {"underscore over a sequence backs up one byte", "\xc3\x9c\b_\n", "\xc3_\r\n", 1},
        {"different sequences back up one byte", "\xc3\x9c\b\xc3\xa4\n", "\xc3\xc3\xa4\r\n", 1},
        {"ISO 8859-1 bold backs up one byte", "\xdc\b\xdc\xe4\b\xe4\n", "\xdc\xe4\r\n", 1},
        {"an overlong form is no sequence", "\xc0\x80\b\xc0\x80\n", "\xc0\xc0\x80\r\n", 1},
        {"a surrogate is no sequence", "\xed\xa0\x80\b\xed\xa0\x80\n",
         "\xed\xa0\xed\xa0\x80\r\n", 1},
        {"a cut sequence before the BS", "\x9c\b\xc3\x9c\n", "\xc3\x9c\r\n", 1},
        {"a cut sequence after the BS", "\xc3\x9c\b\xc3\n", "\xc3\xc3\r\n", 1},
        {"tab stops after bold count bytes", "\xc3\x9c\b\xc3\x9c\tx\n", "\xc3\x9c  x\r\n", 1},
    });
}

TEST(Man, ExpandsTabsAndEndsLinesLikeTabs) {
    check_lines(man, 4, {
        {"tab", "ab\tc\n", "ab  c\r\n", 1},
        {"tab after a BS overwrites", "ab\b\tc\n", "a   c\r\n", 1},
        {"CR ends the line", "ab\rcd\n", "ab\r\n", 1},
        {"26 ends the line", "ab\x1a" "cd\nef\n", "ab\r\nef\r\n", 2},
        {"last line without an end byte", "x\by", "y\r\n", 1},
        {"empty line", "\n", "\r\n", 1},
    });
}

TEST(Man, CutsTheLineAtANulStillStanding) {
    check_lines(man, 4, {
        {"NUL", "ab\0cd\n"s, "ab\r\n", 1},
        {"a NUL overwritten", "ab\0\bc\n"s, "abc\r\n", 1},
        {"a NUL backed over", "ab\0\b\n"s, "ab\r\n", 1},
    });
}

// A line of tabs can reach far beyond the 999 bytes of a line without them.
TEST(Man, TabsBeyondTheLineBuffer) {
    check_lines(man, 30000, {
        {"back over the tabs", "\t\tab\b\b\bXY\n", spaces(59999) + "XY\r\n", 1},
    });
    check_lines(man, 3000, {
        {"BS after a wide tab", "\t\b\b\b\b\bZ\n", spaces(2995) + "Z\r\n", 1},
    });
    check_lines(man, 5000, {
        {"a NUL before wide tabs", "a\0\t\tb\n"s, "a\r\n", 1},
        {"a NUL overwritten by a wide tab", "a\0\b\t\tb\n"s, "a" + spaces(9999) + "b\r\n", 1},
    });
    check_lines(man, 1000, {
        {"996 tabs", std::string(996, '\t') + "x\n", spaces(996000) + "x\r\n\r\n", 2},
    });
}

// Whether bytes is one character of UTF-8 in the shortest form, read from
// its bit patterns: 110xxxxx 10xxxxxx from 80, 1110xxxx 10xxxxxx 10xxxxxx
// from 800 without D800..DFFF, 11110xxx and three 10xxxxxx from 10000 to
// 10FFFF.
bool is_utf8_character(const std::string& bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t n = bytes.size();
    static constexpr unsigned lead_marks[] = {0, 0, 0xc0, 0xe0, 0xf0};
    static constexpr unsigned lead_masks[] = {0, 0, 0xe0, 0xf0, 0xf8};
    if (n < 2 || n > 4 || (byte(0) & lead_masks[n]) != lead_marks[n]) return false;
    char32_t value = byte(0) & ~lead_masks[n] & 0xff;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return false;
        value = value << 6 | (byte(i) & 0x3f);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    bool surrogate = value >= 0xd800 && value <= 0xdfff;
    return value >= least[n] && value <= 0x10ffff && !surrogate;
}

// Bold of a character of 2 to 4 bytes: the same complete sequence just before
// the BS at i and just after it takes the first copy and the BS out.
std::size_t bold_character_length(const std::string& line, std::size_t i) {
    for (std::size_t n = 2; n <= 4; ++n) {
        if (i < n || i + n >= line.size()) continue;
        std::string after = line.substr(i + 1, n);
        if (line.substr(i - n, n) == after && is_utf8_character(after)) return n;
    }
    return 1;
}

// man as its rules read, on an unbounded line: the reference for random lines.
std::string overstruck(const std::string& input, std::size_t width) {
    std::string out;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t line_end = std::min(input.find('\n', start), input.size() - 1);
        std::size_t length = std::min<std::size_t>(line_end - start + 1, 997);
        std::string built;
        std::size_t col = 0;
        std::string line = input.substr(start, length);
        for (std::size_t i = 0; i < line.size(); ++i) {
            char ch = line[i];
            if (ch == '\n' || ch == '\r' || ch == 26) break;
            if (ch == '\b') {
                std::size_t bold = bold_character_length(line, i);
                if (bold > 1) col -= bold;
                else if (col > 0) --col;
            } else if (ch != '\f') {
                std::size_t count = ch == '\t' ? width - col % width : 1;
                if (built.size() < col + count) built.resize(col + count);
                built.replace(col, count, count, ch == '\t' ? ' ' : ch);
                col += count;
            }
        }
        built.resize(col);
        out += built.substr(0, built.find('\0')) + "\r\n";
        start += length;
    }
    return out;
}

void check_random_lines(std::size_t longest, int widest) {
    static constexpr char alphabet[] = {'a', 'b', '_', ' ', '\b', '\b', '\b', '\t',
                                        '\f', '\0', '\x1a', '\r'};
    std::mt19937 random(6);
    for (int round = 0; round < 200; ++round) {
        std::string input;
        for (int line = 0; line < 5; ++line) {
            std::size_t length = random() % longest;
            for (std::size_t i = 0; i < length; ++i) input += alphabet[random() % sizeof alphabet];
            input += '\n';
        }
        auto width = static_cast<std::int16_t>(1 + random() % widest);
        auto run = [&] { man(static_cast<std::size_t>(width)); };
        ASSERT_EQ(testing::capture(input, run).out, overstruck(input, width))
            << "round " << round << ", width " << width;
    }
}

TEST(Man, AgreesWithItsRulesOnRandomLines) {
    check_random_lines(40, 9);
    check_random_lines(1200, 3000);  // parts of long lines, and the window slides
}

// Bold and underlined characters of one to four bytes, whole and cut, on
// lines that cross 64-byte chunks and the 997-byte parts, in each form of
// man's block loop.
TEST(Man, AgreesWithItsRulesOnRandomBoldText) {
    static const std::string pieces[] = {"a", "\b", "_", "\t", "\xc3\x9c", "\xc3", "\x9c",
                                         "\xe6\xbc\xa2", "\xf0\x9f\x98\x80", "\xc3\x9c\b\xc3\x9c",
                                         "\xe6\xbc\xa2\b\xe6\xbc\xa2", "_\b\xc3\xa4", "\f", "\r"};
    for_each_man_form([&] {
        std::mt19937 random(7);
        for (int round = 0; round < 300; ++round) {
            std::string input;
            for (int line = 0; line < 4; ++line) {
                std::size_t length = random() % (round % 3 == 0 ? 400 : 30);
                for (std::size_t i = 0; i < length; ++i) input += pieces[random() % std::size(pieces)];
                input += '\n';
            }
            auto width = static_cast<std::int16_t>(1 + random() % (round % 2 ? 8 : 40));
            auto run = [&] { man(static_cast<std::size_t>(width)); };
            ASSERT_EQ(testing::capture(input, run).out, overstruck(input, width))
                << "round " << round << ", width " << width;
        }
    });
}

// Bold characters of two and three bytes in lines of 65 bytes, so that the
// BS of each falls on every place of a 64-byte chunk, in each form of man's
// block loop; a plain overstrike before it in the same chunk.
TEST(Man, BoldCharactersAtEveryPlaceOfAChunk) {
    std::string input;
    for (const std::string& bold : {"\xc3\x9c"s, "\xe6\xbc\xa2"s}) {
        std::string line = "x\bx" + spaces(20) + bold + "\b" + bold;
        line += spaces(64 - line.size()) + "\n";
        for (int k = 0; k < 130; ++k) input += line;
    }
    for_each_man_form([&] {
        auto run = [] { man(8); };
        ASSERT_EQ(testing::capture(input, run).out, overstruck(input, 8));
    });
}

// Chunks of blank or short lines after an overstrike, which the block loop
// takes in bulk: their CR LFs make more than the 64 bytes read, in each form
// of the loop. The output block holds other bytes first, so that none is
// taken for output that was not written.
TEST(Man, ShortLinesInBulkAfterAnOverstrike) {
    std::string input = "x\bx\n" + std::string(300, '\n');
    for (int k = 0; k < 100; ++k) input += std::string(1, static_cast<char>('a' + k % 26)) + "\n";
    for (int k = 0; k < 100; ++k) input += "b\bb\n\n";
    input += "z\n";
    auto run = [] { man(8); };
    for_each_man_form([&] {
        testing::capture(std::string(100000, 'Q'), run);
        ASSERT_EQ(testing::capture(input, run).out, overstruck(input, 8));
    });
}

}  // namespace
}  // namespace zet::filters
