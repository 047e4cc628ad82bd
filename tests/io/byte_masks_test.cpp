// The vector operations, the masks of 64 bytes and the LF counters against a
// test of each byte, for the form of this machine and for the word form, which
// every machine has.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "io/byte_masks.h"

namespace zet::io {
namespace {

using Bytes = std::array<std::uint8_t, 64>;

// The plain reference answer: bit k of the result stands for bytes[k], so byte 0 is the lowest bit
// and byte 63 the highest.
template <class Test>
std::uint64_t plain_mask(const Bytes& bytes, Test test) {
    std::uint64_t mask = 0;
    // The one must be 64 bits wide before the shift, since k runs to 63 and a plain int has no
    // such bits.
    for (int k = 0; k < 64; ++k)
        if (test(bytes[k])) mask |= std::uint64_t{1} << k;
    return mask;
}

// The masks of the machine's form and of the word form.
struct MaskForm {
    const char* name;
    // Every function takes the address of 64 bytes and returns one bit a byte, in the order
    // plain_mask uses.
    std::uint64_t (*equal_to)(const std::uint8_t*, std::uint8_t);
    std::uint64_t (*below)(const std::uint8_t*, std::uint8_t);
    std::uint64_t (*from)(const std::uint8_t*, std::uint8_t);
    std::uint64_t (*from_128)(const std::uint8_t*);  // none in the word form on a vector machine
};
// Those of the machine, the word form, and AVX2's when the CPU has it.
std::vector<MaskForm> mask_forms() {
    std::vector<MaskForm> forms = {
        {"machine", bytes_equal_to, bytes_below, bytes_from, bytes_from_128},
        {"words", words::bytes_equal_to, words::bytes_below, words::bytes_from, nullptr},
    };
#if defined(ZET_MASKS32)
    // The build may hold the AVX2 code while the CPU lacks the instructions, so the form joins the
    // list only after a check at run time.
    if (cpu_has_avx2()) forms.push_back({"avx2", Masks32::equal_to, Masks32::below, Masks32::from, Masks32::from_128});
#endif
    return forms;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void check_all_masks(const Bytes& bytes) {
    // Built on the first call and kept, as the test below calls this 256 * 64 + 1000 = 17384
    // times.
    static const std::vector<MaskForm> forms = mask_forms();
    for (const MaskForm& form : forms) {
        if (form.from_128) {
            ASSERT_EQ(form.from_128(bytes.data()), plain_mask(bytes, [](std::uint8_t b) { return b >= 128; }))
                << form.name << " from 128";
        }
        // The limits include both ends of the byte range and both sides of 128, where a signed
        // comparison would order bytes wrongly: 200 as a signed byte is -56, below 127.
        for (int value : {0, 1, 10, 13, 26, 27, 126, 127, 128, 129, 200, 255}) {
            auto v = static_cast<std::uint8_t>(value);
            auto equal = [v](std::uint8_t b) { return b == v; };
            auto from = [v](std::uint8_t b) { return b >= v; };
            auto below = [v](std::uint8_t b) { return b < v; };
            ASSERT_EQ(form.equal_to(bytes.data(), v), plain_mask(bytes, equal))
                << form.name << " equal " << value;
            ASSERT_EQ(form.from(bytes.data(), v), plain_mask(bytes, from))
                << form.name << " from " << value;
            // Limit 0 is not asked of below, so these tests promise nothing about it there.
            if (value > 0) {
                ASSERT_EQ(form.below(bytes.data(), v), plain_mask(bytes, below))
                    << form.name << " below " << value;
            }
        }
    }
}

TEST(ByteMasks, MarkExactlyTheBytesTested) {
    Bytes bytes{};
    // Every byte value at every position.
    for (int value = 0; value < 256; ++value) {
        for (int at = 0; at < 64; ++at) {
            // Refilled each time, since the last round overwrote one byte. As 37 is odd, the 64
            // values k * 37 all differ modulo 256, so a byte reported at a wrong position shows.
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

using Lanes = std::array<std::uint8_t, 16>;

// The template parameter hides the 64-byte array named Bytes above; here it is a 16-lane vector
// type, and its lanes come out in memory order.
template <class Bytes>
Lanes lanes_of(Bytes x) {
    Lanes lanes;
    store16(lanes.data(), x);
    return lanes;
}

Lanes random_lanes(std::mt19937& rng) {
    Lanes lanes;
    // A quarter of the bytes fall in 0 to 7, so two random lanes agree about once in 87 instead of
    // once in 256, which gives the comparison of two vectors matches to find.
    for (auto& b : lanes) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 8 : rng());
    return lanes;
}

// The form of this machine and the word form (the same type in a build
// without SSE2 or NEON).
template <class Bytes>
class Bytes16Form : public testing::Test {};
using Forms = testing::Types<Bytes16, words::Bytes16>;
TYPED_TEST_SUITE(Bytes16Form, Forms);

TYPED_TEST(Bytes16Form, CompareEachLaneUnsigned) {
    using Bytes = TypeParam;
    std::mt19937 rng(16);
    for (int round = 0; round < 4000; ++round) {
        Lanes a = random_lanes(rng), b = random_lanes(rng);
        // The bounds are drawn independently, so low may exceed high. With low 200 and high 100 no
        // lane can pass, and within must then give all zeros.
        auto low = static_cast<std::uint8_t>(rng()), high = static_cast<std::uint8_t>(rng());
        // With the upper bound at 255, within must accept exactly what at_least accepts.
        if (round % 8 == 0) high = 0xff;
        Bytes x = Bytes::load(a.data()), y = Bytes::load(b.data());
        Lanes eq = lanes_of(equal(x, low)), same = lanes_of(equal(x, y)),
              from = lanes_of(at_least(x, low)), in = lanes_of(within(x, low, high));
        // Setting the lowest bit keeps the limit at 1 or more, so below is never given 0 here
        // either.
        Lanes under = lanes_of(below(x, static_cast<std::uint8_t>(low | 1)));
        Lanes either = lanes_of(x | y), both = lanes_of(x & y), differ = lanes_of(x ^ y),
              minus = lanes_of(x - y);
        unsigned bits = bits_of(x);
        long sum = 0;
        for (int k = 0; k < 16; ++k) {
            ASSERT_EQ(eq[k], a[k] == low ? 0xff : 0) << k;
            ASSERT_EQ(same[k], a[k] == b[k] ? 0xff : 0) << k;
            ASSERT_EQ(from[k], a[k] >= low ? 0xff : 0) << k;
            ASSERT_EQ(in[k], a[k] >= low && a[k] <= high ? 0xff : 0) << k;
            ASSERT_EQ(under[k], a[k] < (low | 1) ? 0xff : 0) << k;
            ASSERT_EQ(either[k], a[k] | b[k]) << k;
            ASSERT_EQ(both[k], a[k] & b[k]) << k;
            ASSERT_EQ(differ[k], a[k] ^ b[k]) << k;
            // Lanes wrap without borrowing from a neighbour: 3 - 5 gives 254. The cast is needed
            // because the subtraction itself is done in int.
            ASSERT_EQ(minus[k], static_cast<std::uint8_t>(a[k] - b[k])) << k;
            // Only the top bit of each lane reaches the mask, lane k at bit k.
            ASSERT_EQ(bits >> k & 1, a[k] >> 7u) << k;
            sum += a[k];
        }
        ASSERT_EQ(bits >> 16, 0u);
        ASSERT_EQ(lane_sum(x), sum);
        // The largest sum is 4080, which does not fit in a byte, so the lanes must be added in
        // something wider.
        ASSERT_EQ(lane_sum(Bytes::splat(0xff)), 16 * 255);
        ASSERT_EQ(lanes_of(Bytes::zeros()), Lanes{});
    }
}

TYPED_TEST(Bytes16Form, FourCompareResultsMakeOneMask) {
    std::mt19937 rng(4);
    for (int round = 0; round < 2000; ++round) {
        std::array<std::uint8_t, 64> bytes;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 'x' : rng());
        // Part n compares bytes 16n to 16n + 15, so its lanes must land in bits 16n to 16n + 15 of
        // the joined mask.
        auto part = [&](int n) { return equal(TypeParam::load(bytes.data() + 16 * n), 'x'); };
        std::uint64_t expected = 0;
        for (int k = 0; k < 64; ++k) expected |= std::uint64_t{bytes[k] == 'x'} << k;
        ASSERT_EQ(bits_of_64(part(0), part(1), part(2), part(3)), expected);
    }
}

TYPED_TEST(Bytes16Form, PackPairsOfBytes) {
    using Bytes = TypeParam;
    std::mt19937 rng(8);
    for (int round = 0; round < 2000; ++round) {
        Lanes a = random_lanes(rng), b = random_lanes(rng);
        // Checked before the odd bytes are cleared below, as they are what this operation moves:
        // each goes to the even place before it and leaves 0 behind.
        Lanes down = lanes_of(high_bytes_down(Bytes::load(a.data())));
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(down[2 * k], a[2 * k + 1]) << k;
            ASSERT_EQ(down[2 * k + 1], 0) << k;
        }
        // Pairs below 256, as in UTF-16 text of the first 256 characters.
        for (int k = 1; k < 16; k += 2) a[k] = b[k] = 0;
        // The even bytes of the first vector fill lanes 0 to 7, those of the second lanes 8 to 15.
        Lanes packed = lanes_of(pack_pairs(Bytes::load(a.data()), Bytes::load(b.data())));
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(packed[k], a[2 * k]) << k;
            ASSERT_EQ(packed[8 + k], b[2 * k]) << k;
        }
        // Zeroed first, so that a store8 writing more than 8 bytes would show in the upper half.
        std::array<std::uint8_t, 16> low{};
        store8(low.data(), Bytes::load(a.data()));
        ASSERT_TRUE(std::equal(low.begin(), low.begin() + 8, a.begin()));
        ASSERT_TRUE(std::all_of(low.begin() + 8, low.end(), [](std::uint8_t v) { return v == 0; }));
    }
}

// LFs at every density, more than 255 adds per lane between the counts.
TEST(LfCounters, CountEveryLf) {
    std::mt19937 rng(10);
    for (int density : {0, 1, 2, 16, 64, 255, 256}) {
        std::vector<std::uint8_t> bytes(64 * 600);
        // Density is the share of LFs in 256. The other bytes lie in 11 to 210, so none is an LF
        // by accident and density 0 has none at all.
        for (auto& b : bytes)
            b = density == 256 || (density > 0 && static_cast<int>(rng() % 256) < density)
                    ? '\n'
                    : static_cast<std::uint8_t>('\n' + 1 + rng() % 200);
        long expected = 0;
        for (std::uint8_t b : bytes) expected += b == '\n';
        ChunkLfCount chunks;
        LfLanes lanes;
        for (std::size_t at = 0; at < bytes.size(); at += 64) chunks.add(bytes.data() + at);
        // These lanes take comparison results, not text, and at density 256 each lane counts 2400
        // LFs, far more than a byte can hold.
        for (std::size_t at = 0; at < bytes.size(); at += 16)
            lanes.add(equal(load16(bytes.data() + at), '\n'));
        EXPECT_EQ(chunks.total(), expected) << density;
        EXPECT_EQ(lanes.total(), expected) << density;
        EXPECT_EQ(count_lf(bytes), expected) << density;
        // 1000 is 15 * 64 + 40, so the count must also handle a rest shorter than a block.
        EXPECT_EQ(count_lf(std::span(bytes).first(1000)),
                  std::count(bytes.begin(), bytes.begin() + 1000, '\n'));
    }
}

TEST(Words, FirstByteLowAndTheFirstByteBelowALimit) {
    std::mt19937 rng(64);
    for (int round = 0; round < 20000; ++round) {
        std::array<std::uint8_t, 8> bytes;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 40 : rng());
        // Byte 0 must be in the lowest bits on every machine, because the search below counts up
        // from there.
        std::uint64_t word = load_word(bytes.data());
        for (int k = 0; k < 8; ++k) ASSERT_EQ(word >> (8 * k) & 0xff, bytes[k]);
        for (std::uint8_t limit : {1, 9, 27, 128}) {
            int first = 0;
            while (first < 8 && bytes[first] >= limit) ++first;
            // Only the lowest marked byte is checked, nothing about the marks above it. If byte 2
            // is the first below the limit, the lowest set bit is among 16 to 23, and dividing by
            // 8 gives 2.
            std::uint64_t below = word_bytes_below(word, limit);
            if (first == 8) {
                ASSERT_EQ(below, 0u) << int{limit};
            } else {
                ASSERT_EQ(std::countr_zero(below) / 8, first) << int{limit};
            }
        }
    }
}

}  // namespace
}  // namespace zet::io
