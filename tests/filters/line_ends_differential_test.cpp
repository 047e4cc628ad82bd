// The block loops of the line-end and NUL filters against plain byte-at-a-time
// forms of the same rules, on random inputs dense in the bytes that matter and
// on inputs whose CR, LF or NUL falls at the edge of an input block.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "filters/line_ends.h"
#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"

namespace zet::filters {
namespace {

using testing::capture;

struct Plain {
    std::string out;
    int ticks = 0;
};

Plain plain_dos_unix(std::string_view in) {
    Plain p;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\r') {
            p.out += in[i];
            continue;
        }
        ++p.ticks;
        if (i + 1 == in.size()) {
            p.out += '\r';
        } else if (in[i + 1] == '\n') {
            p.out += '\n';
            ++i;
        } else {
            p.out += '\r';
            p.out += in[++i];
        }
    }
    return p;
}

Plain plain_unix_dos(std::string_view in) {
    Plain p;
    for (char ch : in) {
        if (ch == '\n') p.out += '\r', ++p.ticks;
        p.out += ch;
    }
    return p;
}

Plain plain_nulls(std::string_view in) {
    Plain p;
    for (char ch : in) {
        if (ch != '\0') p.out += ch;
        if (ch == '\n') ++p.ticks;
    }
    return p;
}

std::vector<std::string> inputs() {
    std::vector<std::string> all;
    std::mt19937 rng(7);
    const char dense[] = {'\r', '\n', '\0', 'a', '\xff', '\x1a'};
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                             std::size_t{17}, std::size_t{1000}, io::block_size * 2 + 5}) {
        for (int round = 0; round < 4; ++round) {
            std::string text(size, 'x');
            for (char& ch : text) ch = round < 2 ? dense[rng() % 6] : static_cast<char>(rng());
            all.push_back(text);
        }
    }
    // The byte that matters as the last of a block, the first of the next, or
    // both, and where the chunk loops hand over to memchr: 128 and 64 bytes
    // before the end of a block, or of the half block that unix_dos takes first.
    const std::size_t block = io::block_size, half = block / 2;
    for (const char* tail : {"\r", "\r\n", "\r\r", "\n", "\0", "\r\r\n"}) {
        for (std::size_t before : {block - 2, block - 1, block, block - 129, block - 128,
                                   block - 127, block - 65, block - 64, block - 63, half - 129,
                                   half - 128, half - 65, half - 64, half - 1, half}) {
            std::string text(before, 'b');
            text += std::string(tail, std::max<std::size_t>(1, std::strlen(tail)));
            text += "\nend\r";
            all.push_back(text);
        }
    }
    return all;
}

void check(void (*transformation)(), Plain (*plain)(std::string_view)) {
    for (const std::string& input : inputs()) {
        Plain expected = plain(input);
        auto got = capture(input, transformation, true);
        ASSERT_SAME_BYTES(got.out, expected.out) << "input of " << input.size() << " bytes";
        ASSERT_SAME_BYTES(got.diag, testing::ticks(expected.ticks)) << "input of " << input.size();
    }
}

TEST(LineEndsDifferential, DosUnixAgreesWithThePlainForm) { check(dos_unix, plain_dos_unix); }
TEST(LineEndsDifferential, UnixDosAgreesWithThePlainForm) { check(unix_dos, plain_unix_dos); }
TEST(LineEndsDifferential, NullsAgreesWithThePlainForm) { check(nulls, plain_nulls); }

}  // namespace
}  // namespace zet::filters
