// The mask of the bytes that tabs and man look at, in both its forms.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "filters/tab_lines.h"

namespace zet::filters {
namespace {

std::uint64_t plain_mask(const std::uint8_t* bytes) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        if (bytes[k] < 27) mask |= std::uint64_t{1} << k;
    return mask;
}

TEST(BytesBelow27, BothFormsMarkExactlyTheBytesBelow27) {
    std::array<std::uint8_t, 64> bytes{};
    // Every byte value at every position, among bytes just below and above 27.
    for (int value = 0; value < 256; ++value) {
        for (int at = 0; at < 64; ++at) {
            for (int k = 0; k < 64; ++k) bytes[k] = static_cast<std::uint8_t>(k % 2 ? 26 : 27);
            bytes[at] = static_cast<std::uint8_t>(value);
            ASSERT_EQ(bytes_below_27_by_words(bytes.data()), plain_mask(bytes.data()))
                << value << " at " << at;
            ASSERT_EQ(bytes_below_27(bytes.data()), plain_mask(bytes.data())) << value << " at " << at;
        }
    }
    std::mt19937 rng(27);
    for (int round = 0; round < 10000; ++round) {
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % 2 ? rng() : rng() % 40);
        ASSERT_EQ(bytes_below_27_by_words(bytes.data()), plain_mask(bytes.data()));
        ASSERT_EQ(bytes_below_27(bytes.data()), plain_mask(bytes.data()));
    }
}

}  // namespace
}  // namespace zet::filters
