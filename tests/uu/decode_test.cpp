// decode, in-process: the plausibility tests, the filling in of stripped
// spaces, the "end" line, base64 blocks, where a run stops, the ticks.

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
    // The length character is taken as given and not checked against the groups, so that a case
    // can pair it with too few, too many or bad characters.
    std::string line(1, length);
    line.append(groups).append("\r\n");
    return line;
}

// These are two lines and so two ticks: one data line followed by them takes three, as nothing is
// read after the end line.
const std::string end = " \r\nend\r\n";                      // zero-length line, end line
// '#' is 35, less 32 a length of 3. The characters 8, 6, ) and C stand for 24, 22, 9 and 35, whose
// 24 bits are the bytes 0x61 0x62 0x63.
const std::string abc_line = "#86)C\r\n";                     // the bytes abc
// 86%A stands for 24, 22, 5 and 33, the bits of three a's. Fifteen such groups make the 45 bytes
// that the length character M (77 - 32) calls for.
const std::string letters = repeated("86%A", 15);             // 60 characters of 45 a's
const std::string zero_groups(60, ' ');                      // 60 characters of 45 zeros

constexpr Ending found = Ending::end_line;
constexpr Ending no_end = Ending::no_end_line;

struct Case {
    const char* name;
    std::string input;
    std::string output;
    Ending ending;
    // The attempt that meets the end of the input counts too, so empty input takes one tick and a
    // lone data line two.
    int ticks;  // one per attempt to read a line
    std::size_t line = 0;  // the line that stopped the run
};

// Runs each case twice from a fresh state, with the spinner and without it: the decoded bytes must
// be the same both times, and the quiet run must leave the diagnostics empty. The trace puts the
// name of the case into a failure, as all cases share these lines.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded;
        // capture returns only the two texts, so the result of decode comes out through the
        // captured reference.
        auto verbose = capture(c.input, [&] { decoded = decode(); }, true);
        EXPECT_SAME_BYTES(verbose.out, c.output);
        EXPECT_EQ(decoded.ending, c.ending);
        EXPECT_EQ(decoded.line, c.line);
        // Each tick adds a spinner character and a backspace, so one read too many or too few
        // changes the length of this text.
        EXPECT_SAME_BYTES(verbose.diag, ticks(c.ticks));
        auto quiet = capture(c.input, [&] { decoded = decode(); }, false);
        EXPECT_SAME_BYTES(quiet.out, c.output);
        EXPECT_EQ(quiet.diag, "");
    }
}

// The length is the first byte less 32, modulo 64: 141 gives 109 and so 45, the same as M. Header
// lines go through the same tests as data lines and write nothing because they fail them, but each
// still costs a tick.
TEST(Decode, DataLines) {
    check({
        {"empty input", "", "", no_end, 1},
        {"one byte", "!80  \r\n" + end, "a", found, 3},
        {"a whole group", abc_line + end, "abc", found, 3},
        {"the header and text lines write nothing",
         "From: x\r\n\r\nbegin 777 f\r\n" + abc_line + end, "abc", found, 6},
        {"full line", data_line('M', letters) + end, std::string(45, 'a'), found, 3},
        {"backquotes for zero", "!80``\r\n`\r\nend\r\n", "a", found, 3},
        {"bytes 128 to 255 read as letters for the length", data_line('\x8d', letters) + end,
         std::string(45, 'a'), found, 3},
        {"a NUL ends what is seen of the line", "#86)C\0zz\r\n"s + end, "abc", found, 3},
        {"lines after the end line are not read", abc_line + end + abc_line, "abc", found, 3},
    });
}

// Lines that end in a bare LF, as on Unix, read as if they ended in CR LF.
TEST(Decode, BareLfLinesReadAsCrLf) {
    // In CR CR LF only the last CR belongs to the line end; the other stays in the line and is
    // dropped as trailing. In the last case $ calls for 4 bytes, so 8 characters, and 5 are there.
    // The three missing ones count as zeros, and the second group, 24 0 0 0, gives the byte 0x60,
    // a backquote.
    check({
        {"data, zero-length and end lines", "begin 644 x\n#86)C\n`\nend\n", "abc", found, 4},
        {"line ends mixed", "#86)C\n \r\nend\n", "abc", found, 3},
        {"an empty line allows the end line", abc_line + "\nend\n", "abc", found, 3},
        {"a full line with three extra spaces", "M" + letters + "   \n`\nend\n",
         std::string(45, 'a'), found, 3},
        {"an end line without a line end", abc_line + "`\nend", "abc", found, 3},
        {"CR CR LF: the first CR is trailing", "#86)C\r\r\n`\r\r\nend\r\r\n", "abc", found, 3},
        {"CR CR LF: an empty line", "begin 644 x\r\r\n$86)C8\r\r\n\r\r\nend\r\r\n", "abc`", found,
         4},
    });
}

// 4 <= L <= 65 and T <= E <= L, for the body length L, the E characters
// the length calls for, and T, the body less its trailing blanks and last byte.
TEST(Decode, SizeTestsOnTheBody) {
    // For M, E is 60. Three extra spaces make a body of 60 + 3 + 2 = 65 bytes with the CR LF, just
    // inside the limit; a fourth makes 66. An extra A is no blank, so T becomes 61 and exceeds E.
    // The N line carries all 64 characters that 46 bytes need, so it is not refused for being
    // short.
    check({
        {"full line with three extra spaces", data_line('M', letters + "   ") + end,
         std::string(45, 'a'), found, 3},
        {"four extra spaces", data_line('M', letters + "    ") + end, "", found, 3},
        {"one extra group character", data_line('M', letters + "A") + end, "", found, 3},
        {"length 46 to 63 is no data line", data_line('N', letters + "8686") + end, "", found, 3},
    });
}

// Each line keeps the four characters that # calls for, so the size tests pass and just the
// character test can refuse it. The CR counts as a group character here because another byte
// follows it; only CRs at the end are dropped.
TEST(Decode, CharacterTestOnEveryGroupCharacter) {
    check({
        {"a TAB among the groups", "#86\tC\r\n" + end, "", found, 3},
        {"a byte above 127 among the groups", "#86)\xc3\r\n" + end, "", found, 3},
        {"a CR among the groups", "#86\r\xc3\r\n" + end, "", found, 3},
        {"a lowercase letter among the groups", "#86)c\r\n" + end, "", found, 3},
    });
}

// Spaces taken off the end of a data line by a mailer, an editor or sed are
// zeros. Up to two missing characters anywhere; more inside a block, on a full
// line or on the last data line, the one the zero-length line follows.
TEST(Decode, SpacesTakenOffTheEndAreZeros) {
    const std::string begin = "begin 644 x\r\n";
    // The 40 characters left are ten groups, 30 a's; the 20 missing ones are five groups of zeros,
    // 15 NUL bytes.
    const std::string stripped = data_line('M', letters.substr(0, 40));  // 20 spaces gone
    const std::string restored = std::string(30, 'a') + std::string(15, '\0');
    // A full line can be filled in at once, since its length of 45 is usual in mid-block. Any
    // other line missing more than two characters is held back until the next line shows whether
    // it was the last: a zero-length line or the end of the input releases it, while data or text
    // stops the run with nothing of it written. A line without its line end is never filled in, as
    // its characters may have been cut off and not be spaces. CR and 141 both give a length of 45,
    // but only the characters from ! to M may have their groups filled in.
    check({
        {"two missing: outside a block too", "!80\r\n" + end, "a", found, 3},
        {"full line missing one space: a zero", data_line('M', zero_groups.substr(1)) + end,
         std::string(45, '\0'), found, 3},
        {"full line missing two spaces", data_line('M', zero_groups.substr(2)) + end,
         std::string(45, '\0'), found, 3},
        {"full line missing three: skipped outside a block",
         data_line('M', zero_groups.substr(3)) + end, "", found, 3},
        {"body of 1 byte outside a block: skipped", "!8\r\n" + end, "", found, 3},
        {"full line missing three inside a block", begin + data_line('M', zero_groups.substr(3)) + end,
         std::string(45, '\0'), found, 4},
        {"a full line of zeros: its length character alone", begin + "M\r\n" + end,
         std::string(45, '\0'), found, 4},
        {"a full line that lost 20 characters", begin + stripped + stripped + "\n" + end,
         restored + restored, found, 6},
        {"the last line before an empty zero-length line", begin + stripped + "!\r\n\r\nend\r\n",
         restored + "\0"s, found, 5},
        {"the last line before a backquote", begin + "$86)C8\n`\nend\n", "abc`", found, 4},
        {"the last line before the zero-length line with CR CR LF",
         begin + "$86)C8\r\r\n \r\r\nend\r\n", "abc`", found, 4},
        {"a short line between data lines stops the run", begin + "$86)C8\r\n" + abc_line + end,
         "", Ending::short_line, 3, 2},
        {"a short line before text stops the run", "a\r\n" + begin + "$86)C8\r\nthanks\r\n" + end,
         "", Ending::short_line, 4, 3},
        {"a short last line at the end of a cut file is written", begin + "$86)C8\n", "abc`",
         no_end, 3},
        {"a line cut off without its line end is not", begin + abc_line + "M86)C", "abc", no_end,
         4},
        {"nor when only two characters are missing", begin + "#86)", "", no_end, 3},
        {"no begin line: a short line is skipped", "$86)C8\r\n" + abc_line + end, "abc", found,
         4},
        {"a begin line needs a mode", "begin here\r\n$86)C8\r\n" + abc_line + end, "abc", found,
         5},
        {"a CR is no length character to fill in", begin + "\r\r\n" + abc_line + end, "abc",
         found, 5},
        {"nor a byte above 127", begin + "\x8d\r\n" + abc_line + end, "abc", found, 5},
    });
}

// The line before decides whether "end" counts. A first byte from a to DEL has length zero, so a
// refused "end" itself allows the next one. CR is the odd case: as a length it gives 45 (13 - 32
// modulo 64), yet it also allows the end line, since an empty line reads as one led by CR. 141
// gives 45 as well but allows nothing. After "end" only CRs are dropped, so a space there spoils
// it.
TEST(Decode, EndLineOnlyAfterALineOfLengthZero) {
    check({
        {"end as the first line is not taken", "end\r\n", "", no_end, 2},
        {"two end lines: the second ends the run", "end\r\nend\r\n" + abc_line, "", found, 2},
        {"end right after a data line is not taken", abc_line + "end\r\n", "abc", no_end, 3},
        {"a second end after it is", abc_line + "end\r\nend\r\n" + abc_line, "abc", found, 3},
        {"any byte before end", abc_line + " \r\n`end\r\n" + abc_line, "abc", found, 3},
        {"a space after end", abc_line + end.substr(0, 3) + "end \r\n", "abc", no_end, 4},
        {"an empty CR LF line allows it", abc_line + "\r\nend\r\n", "abc", found, 3},
        {"a data line led by CR (length 45) decodes and allows it",
         data_line('\r', letters) + "end\r\n", repeated("a", 45), found, 2},
        {"a data line led by 141 (length 45) decodes and does not",
         data_line('\x8d', letters) + "end\r\n", repeated("a", 45), no_end, 3},
        {"an empty bare LF line does too", abc_line + " \r\n\nend\r\n", "abc", found, 4},
        {"a line of length 46 to 63 does not", abc_line + "Z\r\nend\r\n", "abc", no_end, 4},
        {"an end without a line end", abc_line + " \r\nend", "abc", found, 3},
        {"a last line without a line end is decoded", "#86)C", "abc", no_end, 2},
    });
}

// begin-base64 blocks: RFC 4648 base64 across lines up to "====".
TEST(Decode, Base64Blocks) {
    const std::string begin = "begin-base64 644 x\n";
    // Groups are written as they fill, so the output holds what was complete before the fault: "YW
    // Jj" writes nothing, "YWJj" and a NUL writes abc. A line of just "====" is taken as the end
    // mark before its characters are looked at. It therefore never pads an open group: after YWJ
    // it gives cut_base64, not a bad character. Uuencode rules do not apply inside the block, so a
    // backquote line is a fault there.
    check({
        {"whole groups", begin + "YWJj\n====\n", "abc", found, 3},
        {"one byte, two pad characters", begin + "YQ==\n====\n", "a", found, 3},
        {"two bytes, one pad character", begin + "YWI=\r\n====\r\n", "ab", found, 3},
        {"groups across lines", begin + "YW\nJjZA\n==\n====", "abcd", found, 5},
        {"blank lines and trailing blanks", begin + "YWJj \t\r\n\n\nZGVm\n====  \n", "abcdef",
         found, 6},
        {"mail headers before the block", "From: x\nSubject: y\n\n" + begin + "YWJj\n====\n",
         "abc", found, 6},
        {"every byte value", begin + "AAECA/z9/v8=\n====\n", "\0\1\2\3\xfc\xfd\xfe\xff"s, found,
         3},
        {"the input ends first", begin + "YWJj\n", "abc", no_end, 3},
        {"a space in a line", begin + "YW Jj\n====\n", "", Ending::bad_base64, 2, 2},
        {"a NUL in a line", begin + "YWJj\0\n====\n"s, "abc", Ending::bad_base64, 2, 2},
        {"a uuencode line in the block", begin + "YWJj\n#86)C\n====\n", "abc",
         Ending::bad_base64, 3, 3},
        {"data after the padding", begin + "YQ==\nYWJj\n====\n", "a", Ending::bad_base64, 3, 3},
        {"a third pad character", begin + "YQ===\n====\n", "a", Ending::bad_base64, 2, 2},
        {"a pad character too early", begin + "Y===\n====\n", "", Ending::bad_base64, 2, 2},
        {"==== inside a group", begin + "YWJ\n====\n", "", Ending::cut_base64, 3, 3},
        {"==== before the second pad character", begin + "YQ=\n====\n", "", Ending::cut_base64,
         3, 3},
        {"an uuencode end line is no end of the block", begin + "YWJj\n`\nend\n", "abc",
         Ending::bad_base64, 3, 3},
    });
}

// A line of more than 79 bytes comes in pieces, each taken as a line of its
// own, also where a piece or a line straddles two input blocks.
TEST(Decode, LongLinesComeInPiecesOf79Bytes) {
    // X gives a length of 56, above 45, so the first piece is skipped, and the data line after it
    // starts a piece of its own. In the second case the line is 1 + 78 + 2 bytes: the first piece
    // has too many characters for a data line, and the CR LF left over reads as an empty line,
    // which makes four ticks with the two end lines.
    check({
        {"a piece is skipped, the rest decoded", std::string(79, 'X') + abc_line + end, "abc",
         found, 4},
        {"a data line of 81 bytes: two pieces", data_line('#', "86)C" + std::string(74, ' ')) + end,
         "", found, 4},
    });
    // Three bytes of the first block are left after these, so the data line splits into "#86" and
    // the rest, and the 79-byte piece into 3 and 76. Each LF is a line and costs one tick.
    std::string head(io::block_size - 3, '\n');  // empty lines: skipped
    check({
        {"a line straddling two input blocks", head + abc_line + end, "abc", found,
         static_cast<int>(head.size()) + 3},
        {"a piece straddling two input blocks", head + std::string(79, 'X') + abc_line + end,
         "abc", found, static_cast<int>(head.size()) + 4},
    });
}

// The count is how many bytes are still wanted. All three bytes are stored even for a count of 1,
// so the output needs room for three, and only the returned pointer, moved on by at most 3, tells
// how many are kept.
TEST(DecodeGroup, StoresThreeBytesAndMovesOnByCount) {
    const std::uint8_t group[] = {'8', '6', ')', 'C'};
    for (int count : {1, 2, 3, 45}) {
        // Cleared for each count, so that bytes stored in an earlier round cannot make a later one
        // pass.
        std::uint8_t out[3] = {};
        EXPECT_EQ(decode_group(group, count, out) - out, std::min(count, 3));
        EXPECT_EQ(std::string(out, out + 3), "abc");
    }
}

}  // namespace
}  // namespace zet::uu
