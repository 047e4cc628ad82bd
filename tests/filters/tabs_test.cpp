// tabs, in-process, at W = 4 unless a case says otherwise.

#include <gtest/gtest.h>

#include "filters/line_cases.h"
#include "filters/tabs.h"

namespace zet::filters {
namespace {

using namespace std::string_literals;

std::string spaces(std::size_t count) { return std::string(count, ' '); }

TEST(Tabs, ExpandsToTheNextStop) {
    // A tab adds W less the column modulo W: after "ab" that is 4 - 2 = 2 spaces, and after "abcd"
    // 4 - 0, a whole width.
    check_lines(tabs, 4, {
        {"tab first", "\tx\n", "    x\r\n", 1},
        {"after two bytes", "ab\tc\n", "ab  c\r\n", 1},
        {"at a stop: a whole width", "abcd\te\n", "abcd    e\r\n", 1},
        {"two tabs", "a\t\tb\n", "a       b\r\n", 1},
        {"BS counts one column", "a\b\tx\n", "a\b  x\r\n", 1},
        {"NUL is text", "a\0\tx\n"s, "a\0  x\r\n"s, 1},
        {"FF and high bytes are text", "\f\xe9\tx\n", "\f\xe9  x\r\n", 1},
    });
    check_lines(tabs, 8, {{"W = 8", "abc\td\n", "abc     d\r\n", 1}});
    check_lines(tabs, 1, {{"W = 1", "a\tb\t\tc\n", "a b  c\r\n", 1}});
    check_lines(tabs, 16, {{"W = 16", "\t\tx\n", spaces(32) + "x\r\n", 1}});
    check_lines(tabs, 17, {
        {"W = 17", "a\tb\tc\n", "a" + spaces(16) + "b" + spaces(16) + "c\r\n", 1},
    });
    // The "a" fills column 0, so the first tab adds 32766 spaces and the other four 32767 each.
    check_lines(tabs, 32767, {
        {"tabs wider than an output block", "a\t\t\t\t\tb\n",
         "a" + spaces(32766 + 4 * 32767) + "b\r\n", 1},
    });
}

TEST(Tabs, EndsEveryLineWithCrLf) {
    // A CR or a byte 26 drops the rest of its line through the LF. The literal "ab\x1a" "cd" is in
    // two pieces because a hex escape would otherwise take in the c and the d as further digits.
    check_lines(tabs, 4, {
        {"CR LF and LF", "abc\r\nabc\n", "abc\r\nabc\r\n", 2},
        {"empty line", "\n", "\r\n", 1},
        {"CR ends the line", "ab\rcd\n", "ab\r\n", 1},
        {"26 ends only its own line", "ab\x1a" "cd\nef\n", "ab\r\nef\r\n", 2},
        {"26 after the last line end", "x\n\x1a", "x\r\n\r\n", 2},
        {"last line without an end byte", "ab\tc", "ab  c\r\n", 1},
        {"parts of a long line", std::string(996, 'a') + "\tb\n",
         std::string(996, 'a') + spaces(4) + "\r\nb\r\n", 2},
        {"a short line after a long one", std::string(50, 'x') + "\n\tb\n",
         std::string(50, 'x') + "\r\n    b\r\n", 2},
        {"empty input", "", "", 0},
    });
}

TEST(Tabs, FindsATabAtEveryOffset) {
    for (std::size_t before = 0; before < 40; ++before) {
        std::string text(before, 'x');
        // With 5 bytes before the tab, 5 % 4 = 1 leaves 3 spaces and y lands in column 8; a
        // multiple of 4 gets four spaces.
        std::string expanded = text + spaces(4 - before % 4) + "y\r\n";
        check_lines(tabs, 4, {{"offset", text + "\ty\n", expanded, 1}});
    }
}

}  // namespace
}  // namespace zet::filters
