// decode of encode gives the input back, with the end line found.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "io/streams.h"
#include "run/settings.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "uu/decode.h"
#include "uu/encode.h"

namespace zet::uu {
namespace {

using testing::capture;

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

void expect_round_trip(const std::string& input) {
    auto encoded = capture(input, [] { encode("unknown.bin"); });
    bool missing_end = true;
    auto decoded = capture(encoded.out, [&] { missing_end = decode(); }, true);
    EXPECT_SAME_BYTES(decoded.out, input) << "input of " << input.size() << " bytes";
    EXPECT_FALSE(missing_end);
    // A tick per line read: the header, the data lines, the zero line, the end line.
    EXPECT_EQ(decoded.diag.size(), 2 * ((input.size() + 44) / 45 + 3));
}

TEST(RoundTrip, EveryLengthUpTo300) {
    for (std::size_t size = 0; size <= 300; ++size) expect_round_trip(random_bytes(size, size));
}

TEST(RoundTrip, EveryByteValueInEveryPlaceOfAGroup) {
    for (std::size_t shift = 0; shift < 3; ++shift) {
        std::string all(shift, 'x');
        for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
        expect_round_trip(all);
    }
}

TEST(RoundTrip, SeveralMegabytesAcrossInputBlocks) {
    expect_round_trip(random_bytes(5 * 1000 * 1000 + 7, 1));
    expect_round_trip(std::string(3 * io::block_size, '\0'));
}

}  // namespace
}  // namespace zet::uu
