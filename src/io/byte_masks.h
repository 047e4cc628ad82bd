#pragma once
// The vector code of every block loop: sixteen bytes compared at once, masks of
// 64 bytes, LFs counted in byte lanes, and eight bytes read as one word.
//
// Only the first section differs between machines: with SSE2, which every
// x86-64 has, a Bytes16 is one vector register; elsewhere sixteen bytes that
// the same operations go through one at a time. Everything after it is written
// once on top of these operations. The build with -U__SSE2__ (build-portable
// in CI) runs the whole suite on the portable forms.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zet::io {

// ---- Sixteen bytes -----------------------------------------------------------
// A compare gives 0xff in each lane where it holds and 0 elsewhere.

#if defined(__SSE2__)

struct Bytes16 {
    __m128i v;
};

inline Bytes16 load16(const std::uint8_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
inline void store16(std::uint8_t* p, Bytes16 x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v);
}
// Stores the first 8 lanes.
inline void store8(std::uint8_t* p, Bytes16 x) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x.v);
}
inline Bytes16 splat(std::uint8_t b) { return {_mm_set1_epi8(static_cast<char>(b))}; }
inline Bytes16 zeros() { return {_mm_setzero_si128()}; }

inline Bytes16 operator|(Bytes16 a, Bytes16 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Bytes16 operator&(Bytes16 a, Bytes16 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Bytes16 operator^(Bytes16 a, Bytes16 b) { return {_mm_xor_si128(a.v, b.v)}; }
// Lane by lane, modulo 256.
inline Bytes16 operator-(Bytes16 a, Bytes16 b) { return {_mm_sub_epi8(a.v, b.v)}; }
// Lane by lane, unsigned.
inline Bytes16 max(Bytes16 a, Bytes16 b) { return {_mm_max_epu8(a.v, b.v)}; }
inline Bytes16 min(Bytes16 a, Bytes16 b) { return {_mm_min_epu8(a.v, b.v)}; }

inline Bytes16 equal(Bytes16 a, Bytes16 b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }

// Bit k for the top bit of lane k: one instruction.
inline unsigned bits_of(Bytes16 x) { return static_cast<unsigned>(_mm_movemask_epi8(x.v)); }

// The sum of all lanes.
inline long lane_sum(Bytes16 x) {
    __m128i sums = _mm_sad_epu8(x.v, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}

// The 16-bit lanes (little-endian pairs of bytes) of a, then of b, as bytes:
// each taken as a signed number and clamped to 0..255, so exact for lanes
// below 256.
inline Bytes16 pack_pairs(Bytes16 a, Bytes16 b) { return {_mm_packus_epi16(a.v, b.v)}; }
// Each 16-bit lane's high byte moved to its low byte, the high byte 0.
inline Bytes16 high_bytes_down(Bytes16 x) { return {_mm_srli_epi16(x.v, 8)}; }

#else

struct Bytes16 {
    std::array<std::uint8_t, 16> lanes;
};

inline Bytes16 load16(const std::uint8_t* p) {
    Bytes16 x;
    std::memcpy(x.lanes.data(), p, 16);
    return x;
}
inline void store16(std::uint8_t* p, Bytes16 x) { std::memcpy(p, x.lanes.data(), 16); }
inline void store8(std::uint8_t* p, Bytes16 x) { std::memcpy(p, x.lanes.data(), 8); }

template <class Lane>
Bytes16 each_lane(Lane lane) {
    Bytes16 x;
    for (int k = 0; k < 16; ++k) x.lanes[k] = static_cast<std::uint8_t>(lane(k));
    return x;
}

inline Bytes16 splat(std::uint8_t b) {
    return each_lane([b](int) { return b; });
}
inline Bytes16 zeros() { return splat(0); }

inline Bytes16 operator|(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) { return a.lanes[k] | b.lanes[k]; });
}
inline Bytes16 operator&(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) { return a.lanes[k] & b.lanes[k]; });
}
inline Bytes16 operator^(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) { return a.lanes[k] ^ b.lanes[k]; });
}
inline Bytes16 operator-(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) { return a.lanes[k] - b.lanes[k]; });
}
inline Bytes16 max(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) { return std::max(a.lanes[k], b.lanes[k]); });
}
inline Bytes16 min(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) { return std::min(a.lanes[k], b.lanes[k]); });
}

inline Bytes16 equal(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) { return a.lanes[k] == b.lanes[k] ? 0xff : 0; });
}

inline unsigned bits_of(Bytes16 x) {
    unsigned bits = 0;
    for (int k = 0; k < 16; ++k) bits |= static_cast<unsigned>(x.lanes[k] >> 7) << k;
    return bits;
}

inline long lane_sum(Bytes16 x) {
    long sum = 0;
    for (std::uint8_t lane : x.lanes) sum += lane;
    return sum;
}

inline Bytes16 pack_pairs(Bytes16 a, Bytes16 b) {
    return each_lane([&](int k) {
        const Bytes16& from = k < 8 ? a : b;
        int pair = 2 * (k % 8);
        auto lane = static_cast<std::int16_t>(from.lanes[pair] | from.lanes[pair + 1] << 8);
        return std::clamp<int>(lane, 0, 255);
    });
}
inline Bytes16 high_bytes_down(Bytes16 x) {
    return each_lane([&](int k) { return k % 2 == 0 ? x.lanes[k + 1] : 0; });
}

#endif

// The small operations on top of the ones above, the same on every machine.

inline Bytes16 equal(Bytes16 x, std::uint8_t b) { return equal(x, splat(b)); }
// Lanes of at least least, unsigned.
inline Bytes16 at_least(Bytes16 x, std::uint8_t least) { return equal(max(x, splat(least)), x); }
// Lanes below limit, unsigned; limit is 1 or more.
inline Bytes16 below(Bytes16 x, std::uint8_t limit) {
    return equal(min(x, splat(static_cast<std::uint8_t>(limit - 1))), x);
}
// Lanes from low to high, both included, unsigned.
inline Bytes16 within(Bytes16 x, std::uint8_t low, std::uint8_t high) {
    return at_least(x, low) & equal(min(x, splat(high)), x);
}

// ---- Masks of 64 bytes -------------------------------------------------------
// Bit k stands for byte k at p. A loop over the set bits of a mask finds the
// bytes that matter without a branch per byte or a call per byte found: in a
// 64-byte chunk they are taken in order, the chunk is copied whole and copied
// again behind each one that changes the output.

template <class Test>
std::uint64_t mask_of(const std::uint8_t* p, Test test) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) mask |= std::uint64_t{bits_of(test(load16(p + 16 * k)))} << (16 * k);
    return mask;
}

inline std::uint64_t bytes_equal_to(const std::uint8_t* p, std::uint8_t ch) {
    return mask_of(p, [ch](Bytes16 x) { return equal(x, ch); });
}

// limit is 1 or more.
inline std::uint64_t bytes_below(const std::uint8_t* p, std::uint8_t limit) {
    return mask_of(p, [limit](Bytes16 x) { return below(x, limit); });
}

inline std::uint64_t bytes_from(const std::uint8_t* p, std::uint8_t least) {
    return mask_of(p, [least](Bytes16 x) { return at_least(x, least); });
}

// ---- Counting LFs --------------------------------------------------------------
// For the spinner of the transformations that tick once per LF, without a call
// or a branch per LF.

// Counted in runs of 255 into a one-byte counter, which the compiler turns into
// vector compares: 3x faster than std::count.
inline long count_lf(std::span<const std::uint8_t> bytes) {
    long lines = 0;
    for (std::size_t start = 0; start < bytes.size(); start += 255) {
        std::uint8_t run_lines = 0;
        auto run = bytes.subspan(start, std::min<std::size_t>(255, bytes.size() - start));
        for (std::uint8_t b : run) run_lines += b == '\n';
        lines += run_lines;
    }
    return lines;
}

// Sixteen byte lanes, each counting the LFs of its lane in the compares it is
// given (0xff at an LF), folded into a number before a lane can wrap. For loops
// that have the bytes in vector registers already: a second pass over each
// block with count_lf cost ibm_iso 15% of the time of cat through a pipe.
class LfLanes {
  public:
    void add(Bytes16 lfs) {
        lanes_ = lanes_ - lfs;
        if (++adds_ == 255) fold();
    }

    long total() {
        fold();
        return folded_;
    }

  private:
    void fold() {
        folded_ += lane_sum(lanes_);
        lanes_ = zeros();
        adds_ = 0;
    }

    Bytes16 lanes_ = zeros();
    unsigned adds_ = 0;
    long folded_ = 0;
};

// The LFs of the 64-byte chunks that a block loop has in hand.
class ChunkLfCount {
  public:
    void add(const std::uint8_t* chunk) {
        for (int k = 0; k < 4; ++k) lanes_.add(equal(load16(chunk + 16 * k), '\n'));
    }
    long total() { return lanes_.total(); }

  private:
    LfLanes lanes_;
};

// ---- Eight bytes as one word -----------------------------------------------------

// The 8 bytes at p with the first in the low byte, on any machine: one load on
// a little-endian one.
inline std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int k = 0; k < 8; ++k) swapped |= ((word >> (8 * k)) & 0xff) << (8 * (7 - k));
        word = swapped;
    }
    return word;
}

// The high bit of the first byte of the word below limit is set, and maybe of
// later ones, none before it; 0 when no byte is. limit is 1 to 128.
constexpr std::uint64_t word_bytes_below(std::uint64_t word, std::uint8_t limit) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    return (word - ones * limit) & ~word & highs;
}

}  // namespace zet::io
