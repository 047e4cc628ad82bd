// leading and trailing, in-process.

#include <gtest/gtest.h>

#include "filters/line_cases.h"
#include "filters/strip.h"

namespace zet::filters {
namespace {

using namespace std::string_literals;

TEST(Trailing, RemovesWhitespaceAndTheLineEnd) {
    // The last number of each row counts lines. In "ab \0cd\n" the NUL drops the rest up to the
    // LF, yet one line is counted and it still gets its CR LF. The s suffix keeps the bytes after
    // the NUL in the string; without it the input would stop at "ab ".
    check_lines(trailing, 0, {
        {"blanks and CR LF", "abc \t\r\n", "abc\r\n", 1},
        {"LF becomes CR LF", "abc\n", "abc\r\n", 1},
        {"leading whitespace stays", "\tabc  \n", "\tabc\r\n", 1},
        {"FF and VT are whitespace", "abc\f\v\n", "abc\r\n", 1},
        {"blank and empty lines", "   \n\n", "\r\n\r\n", 2},
        {"last line without LF", "abc", "abc\r\n", 1},
        {"233 is no whitespace", "caf\xe9 \n", "caf\xe9\r\n", 1},
        {"CR inside stays", "a\rb\n", "a\rb\r\n", 1},
        {"a NUL ends the line", "ab \0cd\n"s, "ab\r\n", 1},
        {"byte 26 after the last line", "abc\n\x1a", "abc\r\n\x1a\r\n", 2},
        {"empty input", "", "", 0},
    });
}

TEST(Trailing, LinesLongerThan997BytesComeInParts) {
    // The 995 letters and two blanks fill the first part of 997 bytes. It is trimmed and ended
    // like a line of its own, so one long line comes out as two.
    check_lines(trailing, 0, {
        {"blanks before the seam go", std::string(995, 'a') + "  bbb\n",
         std::string(995, 'a') + "\r\nbbb\r\n", 2},
    });
}

TEST(Leading, RemovesWhitespaceKeepsTheLineEnd) {
    // A NUL takes the LF with it here, so "ab" runs straight into the next line's "ef".
    check_lines(leading, 0, {
        {"blanks before text, CR LF", "  abc\r\n", "abc\r\n", 1},
        {"blanks before text, LF", "  abc\n", "abc\n", 1},
        {"trailing whitespace stays", "\t\v\fabc  \n", "abc  \n", 1},
        {"whitespace-only lines become CR LF", "\n\r\n   \r\n", "\r\n\r\n\r\n", 3},
        {"high bytes pass", "\xe9t\xe9\n", "\xe9t\xe9\n", 1},
        {"last line without LF", "  abc", "abc", 1},
        {"last line of blanks", "x\n  ", "x\n\r\n", 2},
        {"a NUL ends the line and its LF", "  ab\0cd\nef\n"s, "abef\n", 2},
        {"nothing but blanks before a NUL", "  \0cd\n"s, "\r\n", 1},
        {"byte 26 is text", "\x1a\n", "\x1a\n", 1},
        {"empty input", "", "", 0},
    });
}

TEST(Leading, LinesLongerThan997BytesComeInParts) {
    // The 997th byte is the first of the two blanks and stays; the second opens the next part and
    // is stripped as leading whitespace.
    check_lines(leading, 0, {
        {"blanks at the seam are lost", std::string(996, 'a') + "  b\n",
         std::string(996, 'a') + " b\n", 2},
        {"a part of blanks becomes CR LF", std::string(997, ' ') + "x\n", "\r\nx\n", 2},
        {"no blank at the seam: unchanged", std::string(1500, 'a') + "\n",
         std::string(1500, 'a') + "\n", 2},
    });
}

}  // namespace
}  // namespace zet::filters
