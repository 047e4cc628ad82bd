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
#include "support/mask_widths.h"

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

// Inputs for the chunk compaction of nulls: a NUL at every place of a chunk,
// one to all of a chunk NUL, UTF-16 text both ways round (every other byte NUL,
// the pattern starting on an even or an odd byte), UTF-16 with characters
// beyond 255 among them, and random masks of every density, at the ends of a
// block too.
std::vector<std::string> nul_inputs() {
    std::vector<std::string> all;
    std::mt19937 rng(11);
    auto text = [&](std::size_t size) {
        std::string t(size, 'x');
        for (char& ch : t) ch = static_cast<char>('a' + rng() % 26);
        return t;
    };
    for (std::size_t at = 0; at < 64; ++at) {
        std::string t = text(512);
        t[128 + at] = '\0';
        all.push_back(t);
        t[128 + (at * 7 + 3) % 64] = '\0';  // a second one in the same chunk
        all.push_back(t);
    }
    for (std::size_t count : {3, 4, 5, 6, 31, 32, 33, 63, 64}) {
        std::string t = text(640);
        for (std::size_t k = 0; k < count; ++k) t[192 + k * 64 / count] = '\0';
        all.push_back(t);
    }
    all.push_back(std::string(1000, '\0'));
    auto utf16 = [&](std::size_t chars, bool big_endian, int wide_every) {
        std::string t;
        for (std::size_t i = 0; i < chars; ++i) {
            char low = rng() % 10 == 0 ? '\n' : static_cast<char>(32 + rng() % 224);
            bool wide = wide_every != 0 && rng() % wide_every == 0;
            char high = wide ? static_cast<char>(1 + rng() % 255) : '\0';
            t += big_endian ? high : low;
            t += big_endian ? low : high;
        }
        return t;
    };
    for (bool big_endian : {false, true}) {
        for (int wide_every : {0, 2, 50}) {
            all.push_back(utf16(io::block_size + 77, big_endian, wide_every));
            std::string shifted(1, 'x');  // the pairs start on an odd byte
            all.push_back(shifted.append(utf16(5000, big_endian, wide_every)));
        }
    }
    for (int density : {2, 8, 30, 64, 90}) {
        std::string t = text(io::block_size * 2 + 300);
        for (char& ch : t)
            if (static_cast<int>(rng() % 100) < density) ch = '\0';
        all.push_back(t);
    }
    const std::size_t block = io::block_size, half = block / 2;
    for (std::size_t before : {block - 129, block - 128, block - 127, block - 65, block - 64,
                               block - 1, half - 129, half - 128, half - 64, half - 1, half}) {
        std::string t = text(before) + std::string(1, '\0') + text(200);
        all.push_back(t);
        all.push_back(utf16(before / 2, false, 0) + utf16(300, false, 0));
    }
    return all;
}

TEST(LineEndsDifferential, NullsAgreesWithThePlainFormOnNulMasks) {
    testing::for_each_mask_width([] {
        for (const std::string& input : nul_inputs()) {
            Plain expected = plain_nulls(input);
            auto got = capture(input, nulls, true);
            ASSERT_TRUE(got.out == expected.out) << "input of " << input.size() << " bytes";
            ASSERT_EQ(got.diag, testing::ticks(expected.ticks)) << "input of " << input.size();
        }
    });
}

TEST(LineEndsDifferential, DosUnixAgreesWithThePlainForm) {
    testing::for_each_mask_width([] { check(dos_unix, plain_dos_unix); });
}
TEST(LineEndsDifferential, UnixDosAgreesWithThePlainForm) {
    testing::for_each_mask_width([] { check(unix_dos, plain_unix_dos); });
}
TEST(LineEndsDifferential, NullsAgreesWithThePlainForm) {
    testing::for_each_mask_width([] { check(nulls, plain_nulls); });
}

}  // namespace
}  // namespace zet::filters
