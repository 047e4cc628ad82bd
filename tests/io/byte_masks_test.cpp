// The masks of 64 bytes against a test of each byte.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "io/byte_masks.h"

namespace zet::io {
namespace {

using Bytes = std::array<std::uint8_t, 64>;

template <class Test>
std::uint64_t plain_mask(const Bytes& bytes, Test test) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        if (test(bytes[k])) mask |= std::uint64_t{1} << k;
    return mask;
}

void check_all_masks(const Bytes& bytes) {
    for (int value : {0, 1, 10, 13, 26, 27, 126, 127, 128, 255}) {
        auto v = static_cast<std::uint8_t>(value);
        auto equal = [v](std::uint8_t b) { return b == v; };
        auto from = [v](std::uint8_t b) { return b >= v; };
        auto below = [v](std::uint8_t b) { return b < v; };
        ASSERT_EQ(bytes_equal_to(bytes.data(), v), plain_mask(bytes, equal)) << "equal " << value;
        ASSERT_EQ(bytes_from(bytes.data(), v), plain_mask(bytes, from)) << "from " << value;
        if (value > 0) {
            ASSERT_EQ(bytes_below(bytes.data(), v), plain_mask(bytes, below)) << "below " << value;
        }
    }
}

TEST(ByteMasks, MarkExactlyTheBytesTested) {
    Bytes bytes{};
    // Every byte value at every position.
    for (int value = 0; value < 256; ++value) {
        for (int at = 0; at < 64; ++at) {
            for (int k = 0; k < 64; ++k) bytes[k] = static_cast<std::uint8_t>(k * 37);
            bytes[at] = static_cast<std::uint8_t>(value);
            check_all_masks(bytes);
        }
    }
    std::mt19937 rng(27);
    for (int round = 0; round < 1000; ++round) {
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        check_all_masks(bytes);
    }
}

}  // namespace
}  // namespace zet::io
