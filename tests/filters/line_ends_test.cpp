// dos_unix, unix_dos and nulls, in-process: bytes and spinner ticks.

#include <gtest/gtest.h>

#include "filters/line_cases.h"
#include "filters/line_ends.h"
#include "io/streams.h"
#include "support/capture.h"

namespace zet::filters {
namespace {


// The line-end filters take no width; ticks count CR groups or LFs.
void check(void (*transformation)(), const std::vector<LineCase>& cases) {
    // The 0 only fills the width parameter, which the overload for functions without arguments
    // ignores.
    check_lines(transformation, 0, cases);
}

using namespace std::string_literals;

// A CR is taken together with the byte after it, and that byte cannot start a pair of its own. In
// CR CR CR LF the first two pass unchanged as one pair, then CR LF becomes LF: two ticks.
TEST(DosUnix, PairsEachCrWithItsFollower) {
    check(dos_unix, {
        {"empty", "", "", 0},
        {"two DOS lines", "a\r\nb\r\n", "a\nb\n", 2},
        {"CR as the last byte", "a\r", "a\r", 1},
        {"CR CR LF: the second CR is the follower", "\r\r\n", "\r\r\n", 1},
        {"CR CR CR LF", "\r\r\r\n", "\r\r\n", 2},
        {"CR and a letter", "\rx", "\rx", 1},
        {"bare LF untouched, no tick", "a\nb", "a\nb", 0},
        {"LF CR LF", "\n\r\n", "\n\n", 1},
        {"255 after a CR", "\r\xffz", "\r\xffz", 1},
        {"byte 26 and NUL are plain", "a\x1a\0b\r\n"s, "a\x1a\0b\n"s, 1},
    });
}

TEST(DosUnix, CrAtTheEndOfAnInputBlock) {
    // One byte short of a block, so the CR appended next is the block's last byte and its follower
    // must come from the next block, or is missing at the end of input.
    std::string head(io::block_size - 1, 'x');
    check(dos_unix, {
        {"CR last in block, LF first in next", head + "\r\nz", head + "\nz", 1},
        {"CR last in block, CR first in next", head + "\r\r\n", head + "\r\r\n", 1},
        {"CR last in block and input", head + "\r", head + "\r", 1},
    });
}

// The byte before an LF plays no part, so text that already has CR LF gets a second CR.
TEST(UnixDos, EveryLfGetsACr) {
    check(unix_dos, {
        {"empty", "", "", 0},
        {"one line", "a\nb", "a\r\nb", 1},
        {"DOS text doubles its CR", "a\r\n", "a\r\r\n", 1},
        {"no line end added", "abc", "abc", 0},
        {"two empty lines", "\n\n", "\r\n\r\n", 2},
        {"LF first in a block", std::string(io::block_size, 'y') + "\n",
         std::string(io::block_size, 'y') + "\r\n", 1},
    });
}

TEST(Nulls, DropsNulsTicksPerLf) {
    std::string all_but_nul;
    // b is an int because an unsigned char would wrap from 255 to 0 and never end the loop. The
    // range holds one LF, which accounts for the single tick expected below.
    for (int b = 1; b < 256; ++b) all_but_nul += static_cast<char>(b);
    check(nulls, {
        {"empty", "", "", 0},
        {"mixed", "a\0b\0\0\n"s, "ab\n", 1},
        {"only NULs", "\0\0\0\0"s, "", 0},
        {"bytes 1 to 255 pass", all_but_nul, all_but_nul, 1},
        {"NUL between LFs", "\n\0\n"s, "\n\n", 2},
    });
}

}  // namespace
}  // namespace zet::filters
