// decode, in-process: the plausibility tests, the "end" line, the ticks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/capture.h"
#include "uu/decode.h"

namespace zet::uu {
namespace {

using namespace std::string_literals;
using testing::capture;
using testing::ticks;

std::string repeated(std::string_view text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

// A line of the length character and the groups, with CR LF.
std::string data_line(char length, std::string_view groups) {
    std::string line(1, length);
    line.append(groups).append("\r\n");
    return line;
}

const std::string end = " \r\nend\r\n";                      // zero-length line, end line
const std::string abc_line = "#86)C\r\n";                     // the bytes abc
const std::string letters = repeated("86%A", 15);             // 60 characters of 45 a's
const std::string zero_groups(60, ' ');                      // 60 characters of 45 zeros

struct Case {
    const char* name;
    std::string input;
    std::string output;
    bool missing_end;
    int ticks;  // one per attempt to read a line
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool missing = false;
        auto verbose = capture(c.input, [&] { missing = decode(); }, true);
        EXPECT_SAME_BYTES(verbose.out, c.output);
        EXPECT_EQ(missing, c.missing_end);
        EXPECT_SAME_BYTES(verbose.diag, ticks(c.ticks));
        auto quiet = capture(c.input, [&] { missing = decode(); }, false);
        EXPECT_SAME_BYTES(quiet.out, c.output);
        EXPECT_EQ(quiet.diag, "");
    }
}

TEST(Decode, DataLines) {
    check({
        {"empty input", "", "", true, 1},
        {"one byte", "!80  \r\n" + end, "a", false, 3},
        {"a whole group", abc_line + end, "abc", false, 3},
        {"the header and text lines write nothing",
         "From: x\r\n\r\nbegin 777 f\r\n" + abc_line + end, "abc", false, 6},
        {"full line", data_line('M', letters) + end, std::string(45, 'a'), false, 3},
        {"backquotes for zero", "!80``\r\n`\r\nend\r\n", "a", false, 3},
        {"bytes 128 to 255 read as letters for the length", data_line('\x8d', letters) + end,
         std::string(45, 'a'), false, 3},
        {"a NUL ends what is seen of the line", "#86)C\0zz\r\n"s + end, "abc", false, 3},
        {"lines after the end line are not read", abc_line + end + abc_line, "abc", false, 3},
    });
}

// 4 <= L <= 65 and T <= E <= L, for the body length L, the E characters
// the length calls for, and T, the body less its trailing blanks and last byte.
TEST(Decode, SizeTestsOnTheBody) {
    check({
        {"trailing spaces stripped: CR LF stand in", "!80\r\n" + end, "a", false, 3},
        {"body of 3 bytes", "!8\r\n" + end, "", false, 3},
        {"full line missing one space: the CR is its value 45",
         data_line('M', zero_groups.substr(1)) + end, std::string(44, '\0') + "-", false, 3},
        {"full line missing two spaces: CR and LF stand in",
         data_line('M', zero_groups.substr(2)) + end, std::string(43, '\0') + "\x0bj", false, 3},
        {"full line missing three spaces", data_line('M', zero_groups.substr(3)) + end, "", false,
         3},
        {"three extra spaces", data_line('M', letters + "   ") + end, std::string(45, 'a'), false,
         3},
        {"four extra spaces", data_line('M', letters + "    ") + end, "", false, 3},
        {"one extra group character", data_line('M', letters + "A") + end, "", false, 3},
        {"length 46 to 63 is no data line", data_line('N', letters + "8686") + end, "", false, 3},
    });
}

TEST(Decode, CharacterTestStopsAtTheFirstCr) {
    check({
        {"a TAB among the groups", "#86\tC\r\n" + end, "", false, 3},
        {"a byte above 127 among the groups", "#86)\xc3\r\n" + end, "", false, 3},
        {"after the first CR anything goes", "#86\r\xc3\r\n" + end, "akc", false, 3},
        {"bare LF line ends decode nothing", "#86)C\n \nend\n", "", true, 4},
    });
}

TEST(Decode, EndLineOnlyAfterALineOfLengthZero) {
    check({
        {"end as the first line is not taken", "end\r\n", "", true, 2},
        {"two end lines: the second ends the run", "end\r\nend\r\n" + abc_line, "", false, 2},
        {"end right after a data line is not taken", abc_line + "end\r\n", "abc", true, 3},
        {"a second end after it is", abc_line + "end\r\nend\r\n" + abc_line, "abc", false, 3},
        {"any byte before end", abc_line + " \r\n`end\r\n" + abc_line, "abc", false, 3},
        {"a space after end", abc_line + end.substr(0, 3) + "end \r\n", "abc", true, 4},
        {"an empty CR LF line allows it", abc_line + "\r\nend\r\n", "abc", false, 3},
        {"a data line led by CR (length 45) decodes and allows it",
         data_line('\r', letters) + "end\r\n", repeated("a", 45), false, 2},
        {"a data line led by 141 (length 45) decodes and does not",
         data_line('\x8d', letters) + "end\r\n", repeated("a", 45), true, 3},
        {"an empty bare LF line does not", abc_line + " \r\n\nend\r\n", "abc", true, 5},
        {"a line of length 46 to 63 does not", abc_line + "Z\r\nend\r\n", "abc", true, 4},
        {"an end without a line end", abc_line + " \r\nend", "abc", true, 4},
        {"a last line without a line end is decoded", "#86)C", "abc", true, 2},
    });
}

// A line of more than 79 bytes comes in pieces, each taken as a line of its
// own, also where a piece or a line straddles two input blocks.
TEST(Decode, LongLinesComeInPiecesOf79Bytes) {
    check({
        {"a piece is skipped, the rest decoded", std::string(79, 'X') + abc_line + end, "abc",
         false, 4},
        {"a data line of 81 bytes: two pieces", data_line('#', "86)C" + std::string(74, ' ')) + end,
         "", false, 4},
    });
    std::string head(io::block_size - 3, '\n');  // lines of a bare LF: skipped
    check({
        {"a line straddling two input blocks", head + abc_line + end, "abc", false,
         static_cast<int>(head.size()) + 3},
        {"a piece straddling two input blocks", head + std::string(79, 'X') + abc_line + end,
         "abc", false, static_cast<int>(head.size()) + 4},
    });
}

TEST(DecodeGroup, StoresThreeBytesAndMovesOnByCount) {
    const std::uint8_t group[] = {'8', '6', ')', 'C'};
    for (int count : {1, 2, 3, 45}) {
        std::uint8_t out[3] = {};
        EXPECT_EQ(decode_group(group, count, out) - out, std::min(count, 3));
        EXPECT_EQ(std::string(out, out + 3), "abc");
    }
}

}  // namespace
}  // namespace zet::uu
