// fold, in-process: where lines break, at W = 12 unless a case says otherwise.

#include <gtest/gtest.h>

#include "filters/fold.h"
#include "filters/line_cases.h"

namespace zet::filters {
namespace {

using namespace std::string_literals;

// A line is measured with its line end, and one of more than 12 bytes is searched backward from
// index 12. "aaaa bbbbbbb\n" has 13 bytes: the LF at index 12 is cut off, the blank at index 4
// becomes the break and is dropped, and the remaining seven bytes form the last piece. Each piece
// of a folded line ends in CR LF whatever the input had, while a line that fits is written byte
// for byte.
TEST(Fold, BreaksAtTheLastBlankWithinTheWidth) {
    check_lines(fold, 12, {
        {"12 bytes with its LF: unchanged", "aaaa bbbbbb\n", "aaaa bbbbbb\n", 1},
        {"13 with its LF: the LF is cut", "aaaa bbbbbbb\n", "aaaa\r\nbbbbbbb\r\n", 1},
        {"11 and CR LF", "aaaa bbbbbb\r\n", "aaaa\r\nbbbbbb\r\n", 1},
        {"two breaks", "aaaa bbbb cccc dddd\r\n", "aaaa bbbb\r\ncccc dddd\r\n", 1},
        {"space at index 12", "aaaaaaaaaaaa bbb\n", "aaaaaaaaaaaa\r\nbbb\r\n", 1},
        {"tab is one byte and a break", "aaaa\tbbbb cccc\n", "aaaa\tbbbb\r\ncccc\r\n", 1},
        {"tab as the break", "aaaa bbbb\tcccc\n", "aaaa bbbb\r\ncccc\r\n", 1},
        {"only the break byte goes", "aaaa  bbbbbbbbb\n", "aaaa \r\nbbbbbbbbb\r\n", 1},
        {"VT is no break", "aaaa bbbb\vcccc dd\n", "aaaa\r\nbbbb\vcccc\r\ndd\r\n", 1},
        {"final space: empty last piece", "aaaa bbbbbb \n", "aaaa bbbbbb\r\n\r\n", 1},
        {"last line without LF", "aaaa bbbb cccc", "aaaa bbbb\r\ncccc\r\n", 1},
        {"last line that fits keeps no line end", "aaaa", "aaaa", 1},
        {"empty lines", "\n\r\n", "\n\r\n", 2},
        {"lines that fit keep their own ends", "a b\nc d\r\n", "a b\nc d\r\n", 2},
        {"high bytes are text", "\xe9\xe9\xe9\xe9 \xe9\xe9\xe9\xe9 \xe9\xe9\n",
         "\xe9\xe9\xe9\xe9 \xe9\xe9\xe9\xe9\r\n\xe9\xe9\r\n", 1},
    });
}

// Only the bytes before the NUL count as text, so an LF behind it is lost and the next line's
// output joins on: "ab" and "ef\n" give "abef\n". Folding supplies its own CR LF, which is why the
// 14 bytes of the second case still end a line. With the NUL first, the text is empty, fits, and
// writes nothing. The s suffix keeps the bytes after the NUL in the literals.
TEST(Fold, ANulEndsTheLineAndItsLineEnd) {
    check_lines(fold, 12, {
        {"short", "ab\0cd\nef\n"s, "abef\n", 2},
        {"long before the NUL", "aaaa bbbb cccc\0 dd\n"s, "aaaa bbbb\r\ncccc\r\n", 1},
        {"NUL first", "\0aaaa bbbb cccc\n"s, "", 1},
    });
}

// A CR passed on the way from index 12 down to the break ends the whole line there, so later words
// vanish. In the second case the CR at index 10 cuts the line, then the blank at index 4 breaks
// it, leaving "aaaa" and "bbbbb". A last piece that fits also stops at its first CR, even when no
// backward scan has seen it.
TEST(Fold, CutsWhatFollowsACrOrLfMetOnTheWayBack) {
    check_lines(fold, 12, {
        {"CR before the break region", "aaaa\rbbbbbbbbb cc\n", "aaaa\r\n", 1},
        {"CR in a later piece", "aaaa bbbbb\rcccccccc dd\n", "aaaa\r\nbbbbb\r\n", 1},
        {"CR cut right after a break", "aaaa \rbbbbbbbbbbbbbbbbbb\n", "aaaa\r\n\r\n", 1},
        // The CR at index 13 is never looked at, so it begins the next piece,
        // which has no blank: it is text there, cut after W bytes like the rest.
        {"CR beginning a piece without blanks",
         std::string(12, 'a') + " \r" + std::string(19, 'b') + "\n",
         std::string(12, 'a') + "\r\n\r" + std::string(11, 'b') + "\r\n" +
             std::string(8, 'b') + "\r\n", 1},
        {"CR beginning a short last piece", std::string(12, 'a') + " \rbb\n",
         std::string(12, 'a') + "\r\n\r\n", 1},
    });
}

// What is left after W bytes without a blank is a piece like any other: it runs
// to the end of the line, its line end included, and a CR that no backward
// scan has reached is one of its bytes.
TEST(Fold, FoldsTheRestOfAPieceCutAfterWBytes) {
    // The rest counts its LF too. In the 25-byte tab case, 12 bytes are cut off and 13 remain; the
    // LF at index 12 of the rest is removed and the tab at index 5 splits it into five and six
    // bytes. Were the LF left out of the count, the rest would pass as one piece of 12.
    check_lines(fold, 12, {
        {"a CR the scan does not reach stays in the piece", "abcdefghijklmnopq\rrst uvw\n",
         "abcdefghijkl\r\nmnopq\rrst\r\nuvw\r\n", 1},
        {"a CR at index 12 of the rest cuts it", "aaaaaaaaaaaaaaaaaaaa   a\r",
         "aaaaaaaaaaaa\r\naaaaaaaa  \r\na\r\n", 1},
        {"a CR cut just after the break leaves an empty piece", "aaaaaaaaaaaaaaaaaa \raaaaa",
         "aaaaaaaaaaaa\r\naaaaaa\r\n\r\n", 1},
        {"a CR before the break is written", "aaaaaaaaaaaaaaaa\raa\taaaaa",
         "aaaaaaaaaaaa\r\naaaa\raa\r\naaaaa\r\n", 1},
        {"13 bytes with the LF are folded again", "aaaaaaaaaaaaaaaaa\taaaaaa\n",
         "aaaaaaaaaaaa\r\naaaaa\r\naaaaaa\r\n", 1},
        {"a CR met on the way back makes the rest fit",
         std::string(20, 'a') + "\r" + std::string(19, 'b') + "\n",
         std::string(12, 'a') + "\r\n" + std::string(8, 'a') + "\r\n", 1},
        {"hard cuts one after another",
         std::string(30, 'a') + "\r" + std::string(12, 'b') + " c\n",
         std::string(12, 'a') + "\r\n" + std::string(12, 'a') + "\r\n" +
             std::string(6, 'a') + "\r\n", 1},
    });
}

// A cut after W bytes drops nothing, unlike a break, which loses its blank. The length must be
// checked again after the scan has removed a line end: 12 letters and LF shrink from 13 to 12
// bytes and are the last piece, so no empty line follows. A blank at index 0 cannot be a break, as
// the piece before it would be empty.
TEST(Fold, CutsAPieceWithoutBlanksAfterWBytes) {
    check_lines(fold, 12, {
        {"a long word", std::string(25, 'a') + "\n",
         std::string(12, 'a') + "\r\n" + std::string(12, 'a') + "\r\na\r\n", 1},
        {"twice the width: no empty line", std::string(24, 'a') + "\n",
         std::string(12, 'a') + "\r\n" + std::string(12, 'a') + "\r\n", 1},
        {"a word of W and LF: one CR LF", std::string(12, 'a') + "\n",
         std::string(12, 'a') + "\r\n", 1},
        {"a word of W - 1 and CR LF", std::string(11, 'a') + "\r\n",
         std::string(11, 'a') + "\r\n", 1},
        {"blanks after the long word are breaks again", std::string(16, 'a') + " bb cc dd\n",
         std::string(12, 'a') + "\r\naaaa bb cc\r\ndd\r\n", 1},
        {"a blank at index 0 is no break", std::string(1, ' ') + std::string(16, 'a') + "\n",
         std::string(1, ' ') + std::string(11, 'a') + "\r\n" + std::string(5, 'a') + "\r\n", 1},
    });
    // With CR LF the 78 dashes make 80 bytes, so the line is folded; the scan strips LF and CR,
    // and the CR LF written back gives the same bytes. With LF alone it has 79 bytes and is not
    // folded.
    check_lines(fold, 79, {
        {"78 dashes and CR LF at 79", std::string(78, '-') + "\r\n",
         std::string(78, '-') + "\r\n", 1},
        {"78 characters and LF fit at 79", std::string(78, 'x') + "\n",
         std::string(78, 'x') + "\n", 1},
    });
}

TEST(Fold, LinesLongerThan997BytesComeInParts) {
    std::string words;  // 1100 bytes of "abcd " and LF
    while (words.size() < 1100) words += "abcd ";
    words += "\n";
    // The first part holds 997 bytes and folds into 500 and 497, the second gaining a CR LF in the
    // middle of the word. The remaining "xxx\n" is a part of its own with its own tick, and keeps
    // its LF because it fits.
    check_lines(fold, 500, {
        {"a part ends inside a word", std::string(1000, 'x') + "\n",
         std::string(500, 'x') + "\r\n" + std::string(497, 'x') + "\r\nxxx\n", 2},
    });
    // No part is longer than 997 bytes, so none exceeds this width. The 1101 bytes still arrive as
    // two parts, hence two ticks.
    check_lines(fold, 997, {{"W of 997 folds nothing", words, words, 2}});
    // The largest value of the std::int16_t that check_lines takes as width.
    check_lines(fold, 32767, {{"nor does a wider one", words, words, 2}});
}

// Calls fold_line directly on bytes in memory, so the captured input is empty.
TEST(FoldLine, WritesOneLine) {
    auto run = [] {
        const std::string line = "aaaa bbbb cccc\n";
        fold_line({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, 12);
    };
    EXPECT_EQ(testing::capture("", run).out, "aaaa bbbb\r\ncccc\r\n");
}

}  // namespace
}  // namespace zet::filters
