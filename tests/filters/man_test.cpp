// man, in-process, at W = 4 unless a case says otherwise.

#include <gtest/gtest.h>

#include <random>

#include "filters/line_cases.h"
#include "filters/man.h"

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

// man as its rules read, on an unbounded line: the reference for random lines.
std::string overstruck(const std::string& input, std::size_t width) {
    std::string out;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t line_end = std::min(input.find('\n', start), input.size() - 1);
        std::size_t length = std::min<std::size_t>(line_end - start + 1, 997);
        std::string built;
        std::size_t col = 0;
        for (char ch : input.substr(start, length)) {
            if (ch == '\n' || ch == '\r' || ch == 26) break;
            if (ch == '\b') {
                if (col > 0) --col;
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

}  // namespace
}  // namespace zet::filters
