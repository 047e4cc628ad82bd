#pragma once
// The vector code of every block loop: sixteen bytes compared at once, masks of
// 64 bytes, LFs counted in byte lanes, and eight bytes read as one word.
//
// Only the forms of sixteen bytes differ between machines: SSE2, which every
// x86-64 has; NEON, which every AArch64 has; and elsewhere two 64-bit words
// that each operation works on eight lanes at a time (the word form). The one
// the machine has is the inline namespace, so io::Bytes16 and its operations
// are that form's; the word form is there on every machine, for its tests.
// Everything after the forms is written once on top of their operations. The
// build with -U__SSE2__ (build-portable in CI) runs the whole suite on the word
// form.
//
// Each form's Bytes16 has the same operations:
//   Bytes16::load(p), Bytes16::splat(b), Bytes16::zeros(), store16(p, x),
//   store8(p, x) (the first 8 lanes); | & ^, and - lane by lane modulo 256;
//   equal(a, b), at_least(x, least) and
//   below(x, limit) (limit 1 or more), unsigned, 0xff in each lane where they
//   hold and 0 elsewhere; bits_of(x), bit k for the top bit of lane k;
//   bits_of_64(a, b, c, d), bit 16 * n + k for lane k of the n-th, whose lanes
//   are 0 or 0xff; lane_sum(x); pack_pairs(a, b), the 16-bit lanes
//   (little-endian pairs) of a, then of b, as bytes, for lanes below 256 (the
//   byte of a larger lane differs between the forms); high_bytes_down(x),
//   each 16-bit lane's high byte moved to its low byte, the high byte 0.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#define ZET_BYTES16_FORM sse2
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZET_MASKS32 1  // the AVX2 masks, for the CPUs that have AVX2
#endif
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define ZET_BYTES16_FORM neon
#else
#define ZET_BYTES16_FORM words
#endif

namespace zet::io {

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

// Stores the word as load_word reads it: the low byte first.
inline void store_word(std::uint8_t* p, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int k = 0; k < 8; ++k) swapped |= ((word >> (8 * k)) & 0xff) << (8 * (7 - k));
        word = swapped;
    }
    std::memcpy(p, &word, 8);
}

// The high bit of the first byte of the word below limit is set, and maybe of
// later ones, none before it; 0 when no byte is. limit is 1 to 128.
constexpr std::uint64_t word_bytes_below(std::uint64_t word, std::uint8_t limit) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    return (word - ones * limit) & ~word & highs;
}

// ---- The word form: eight lanes in each of two 64-bit words ----------------------
// A test gives the high bit of each lane where it holds, exactly (no carry
// crosses a lane): the low seven bits of a lane and at most 127 more stay
// within the lane.

namespace words {

inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t highs = 0x8080808080808080;
inline constexpr std::uint64_t lows = ~highs;

// The high bit of each lane that is 0.
constexpr std::uint64_t zero_lanes(std::uint64_t x) { return ~(((x & lows) + lows) | x) & highs; }

// The high bit of each lane below limit, unsigned; limit is 1 to 256.
constexpr std::uint64_t lanes_below(std::uint64_t x, unsigned limit) {
    if (limit <= 128)  // the lane's low seven bits and 128 - limit reach 128 from limit on
        return ~(((x & lows) + ones * (128 - limit)) | x) & highs;
    return (~x | ~((x & lows) + ones * (256 - limit))) & highs;
}

// 0xff in each lane whose high bit is set, 0 elsewhere.
constexpr std::uint64_t full_lanes(std::uint64_t high_bits) {
    return (high_bits << 1) - (high_bits >> 7);
}

// The high bits of the eight lanes as bits 0 to 7: each lands in the top
// byte of the product, and no two partial products meet.
constexpr unsigned bits_of_word(std::uint64_t x) {
    return static_cast<unsigned>(((x & highs) * 0x0002040810204081) >> 56);
}

// The low bytes of the four 16-bit lanes, as four bytes.
constexpr std::uint64_t pack_word(std::uint64_t x) {
    std::uint64_t lanes = x & 0x00ff00ff00ff00ff;
    lanes = (lanes | lanes >> 8) & 0x0000ffff0000ffff;
    return (lanes | lanes >> 16) & 0xffffffff;
}

struct Bytes16 {
    std::uint64_t low, high;  // lanes 0..7, lanes 8..15

    static Bytes16 load(const std::uint8_t* p) { return {load_word(p), load_word(p + 8)}; }
    static constexpr Bytes16 splat(std::uint8_t b) { return {ones * b, ones * b}; }
    static constexpr Bytes16 zeros() { return {0, 0}; }
};

inline void store16(std::uint8_t* p, Bytes16 x) {
    store_word(p, x.low);
    store_word(p + 8, x.high);
}
inline void store8(std::uint8_t* p, Bytes16 x) { store_word(p, x.low); }

template <class Lanes>
constexpr Bytes16 each_word(Bytes16 a, Bytes16 b, Lanes lanes) {
    return {lanes(a.low, b.low), lanes(a.high, b.high)};
}

constexpr Bytes16 operator|(Bytes16 a, Bytes16 b) { return {a.low | b.low, a.high | b.high}; }
constexpr Bytes16 operator&(Bytes16 a, Bytes16 b) { return {a.low & b.low, a.high & b.high}; }
constexpr Bytes16 operator^(Bytes16 a, Bytes16 b) { return {a.low ^ b.low, a.high ^ b.high}; }
constexpr Bytes16 operator-(Bytes16 a, Bytes16 b) {
    return each_word(a, b, [](std::uint64_t x, std::uint64_t y) {
        return ((x | highs) - (y & lows)) ^ ((x ^ ~y) & highs);
    });
}
constexpr Bytes16 equal(Bytes16 a, Bytes16 b) {
    return each_word(a, b, [](std::uint64_t x, std::uint64_t y) {
        return full_lanes(zero_lanes(x ^ y));
    });
}
constexpr Bytes16 below(Bytes16 x, std::uint8_t limit) {
    return {full_lanes(lanes_below(x.low, limit)), full_lanes(lanes_below(x.high, limit))};
}
constexpr Bytes16 at_least(Bytes16 x, std::uint8_t least) {
    if (least == 0) return {~std::uint64_t{0}, ~std::uint64_t{0}};
    return {full_lanes(~lanes_below(x.low, least) & highs),
            full_lanes(~lanes_below(x.high, least) & highs)};
}

constexpr unsigned bits_of(Bytes16 x) { return bits_of_word(x.low) | bits_of_word(x.high) << 8; }
constexpr std::uint64_t bits_of_64(Bytes16 a, Bytes16 b, Bytes16 c, Bytes16 d) {
    return std::uint64_t{bits_of(a)} | std::uint64_t{bits_of(b)} << 16 |
           std::uint64_t{bits_of(c)} << 32 | std::uint64_t{bits_of(d)} << 48;
}

constexpr long lane_sum(Bytes16 x) {
    constexpr std::uint64_t low_bytes = 0x00ff00ff00ff00ff;
    // Pairs of lanes in 16-bit lanes, then the four of them in the top one.
    std::uint64_t pairs = (x.low & low_bytes) + (x.low >> 8 & low_bytes) + (x.high & low_bytes) +
                          (x.high >> 8 & low_bytes);
    return static_cast<long>((pairs * 0x0001000100010001) >> 48);
}

constexpr Bytes16 pack_pairs(Bytes16 a, Bytes16 b) {
    return {pack_word(a.low) | pack_word(a.high) << 32, pack_word(b.low) | pack_word(b.high) << 32};
}
constexpr Bytes16 high_bytes_down(Bytes16 x) {
    constexpr std::uint64_t low_bytes = 0x00ff00ff00ff00ff;
    return {x.low >> 8 & low_bytes, x.high >> 8 & low_bytes};
}

// The masks of 64 bytes straight from the high bits of the words, without
// lanes of 0xff in between.
template <class Test>
std::uint64_t word_mask(const std::uint8_t* p, Test high_bits) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 8; ++k)
        mask |= std::uint64_t{bits_of_word(high_bits(load_word(p + 8 * k)))} << (8 * k);
    return mask;
}

inline std::uint64_t bytes_equal_to(const std::uint8_t* p, std::uint8_t ch) {
    return word_mask(p, [ch](std::uint64_t x) { return zero_lanes(x ^ ones * ch); });
}
inline std::uint64_t bytes_below(const std::uint8_t* p, std::uint8_t limit) {
    return word_mask(p, [limit](std::uint64_t x) { return lanes_below(x, limit); });
}
inline std::uint64_t bytes_from(const std::uint8_t* p, std::uint8_t least) {
    if (least == 0) return ~std::uint64_t{0};
    return word_mask(p, [least](std::uint64_t x) { return ~lanes_below(x, least) & highs; });
}

}  // namespace words

// ---- SSE2 ----------------------------------------------------------------------

#if defined(__SSE2__)

inline namespace sse2 {

struct Bytes16 {
    __m128i v;

    static Bytes16 load(const std::uint8_t* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    static Bytes16 splat(std::uint8_t b) { return {_mm_set1_epi8(static_cast<char>(b))}; }
    static Bytes16 zeros() { return {_mm_setzero_si128()}; }
};

inline void store16(std::uint8_t* p, Bytes16 x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v);
}
inline void store8(std::uint8_t* p, Bytes16 x) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x.v);
}

inline Bytes16 operator|(Bytes16 a, Bytes16 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Bytes16 operator&(Bytes16 a, Bytes16 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Bytes16 operator^(Bytes16 a, Bytes16 b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Bytes16 operator-(Bytes16 a, Bytes16 b) { return {_mm_sub_epi8(a.v, b.v)}; }

inline Bytes16 equal(Bytes16 a, Bytes16 b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
// SSE2 compares bytes as signed numbers only: x >= least when max(x, least) is x.
inline Bytes16 at_least(Bytes16 x, std::uint8_t least) {
    return equal(Bytes16{_mm_max_epu8(x.v, Bytes16::splat(least).v)}, x);
}
inline Bytes16 below(Bytes16 x, std::uint8_t limit) {
    auto top = static_cast<std::uint8_t>(limit - 1);
    return equal(Bytes16{_mm_min_epu8(x.v, Bytes16::splat(top).v)}, x);
}

inline unsigned bits_of(Bytes16 x) { return static_cast<unsigned>(_mm_movemask_epi8(x.v)); }
inline std::uint64_t bits_of_64(Bytes16 a, Bytes16 b, Bytes16 c, Bytes16 d) {
    return std::uint64_t{bits_of(a)} | std::uint64_t{bits_of(b)} << 16 |
           std::uint64_t{bits_of(c)} << 32 | std::uint64_t{bits_of(d)} << 48;
}

inline long lane_sum(Bytes16 x) {
    __m128i sums = _mm_sad_epu8(x.v, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}

inline Bytes16 pack_pairs(Bytes16 a, Bytes16 b) { return {_mm_packus_epi16(a.v, b.v)}; }
inline Bytes16 high_bytes_down(Bytes16 x) { return {_mm_srli_epi16(x.v, 8)}; }

}  // namespace sse2

// ---- NEON ----------------------------------------------------------------------

#elif defined(__ARM_NEON)

inline namespace neon {

struct Bytes16 {
    uint8x16_t v;

    static Bytes16 load(const std::uint8_t* p) { return {vld1q_u8(p)}; }
    static Bytes16 splat(std::uint8_t b) { return {vdupq_n_u8(b)}; }
    static Bytes16 zeros() { return {vdupq_n_u8(0)}; }
};

inline void store16(std::uint8_t* p, Bytes16 x) { vst1q_u8(p, x.v); }
inline void store8(std::uint8_t* p, Bytes16 x) { vst1_u8(p, vget_low_u8(x.v)); }

inline Bytes16 operator|(Bytes16 a, Bytes16 b) { return {vorrq_u8(a.v, b.v)}; }
inline Bytes16 operator&(Bytes16 a, Bytes16 b) { return {vandq_u8(a.v, b.v)}; }
inline Bytes16 operator^(Bytes16 a, Bytes16 b) { return {veorq_u8(a.v, b.v)}; }
inline Bytes16 operator-(Bytes16 a, Bytes16 b) { return {vsubq_u8(a.v, b.v)}; }

inline Bytes16 equal(Bytes16 a, Bytes16 b) { return {vceqq_u8(a.v, b.v)}; }
inline Bytes16 at_least(Bytes16 x, std::uint8_t least) { return {vcgeq_u8(x.v, vdupq_n_u8(least))}; }
inline Bytes16 below(Bytes16 x, std::uint8_t limit) { return {vcltq_u8(x.v, vdupq_n_u8(limit))}; }

// NEON has no move of the top bits: each lane keeps the bit of its place in
// its half, and pairwise adds put the bits of 16, or of 64, lanes together.
inline uint8x16_t lane_bits(uint8x16_t x) {
    static constexpr std::uint8_t places[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                1, 2, 4, 8, 16, 32, 64, 128};
    return vandq_u8(x, vld1q_u8(places));
}
inline unsigned bits_of(Bytes16 x) {
    uint8x16_t bits = lane_bits(vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(x.v), 7)));
    return vaddv_u8(vget_low_u8(bits)) | unsigned{vaddv_u8(vget_high_u8(bits))} << 8;
}
inline std::uint64_t bits_of_64(Bytes16 a, Bytes16 b, Bytes16 c, Bytes16 d) {
    uint8x16_t ab = vpaddq_u8(lane_bits(a.v), lane_bits(b.v));
    uint8x16_t cd = vpaddq_u8(lane_bits(c.v), lane_bits(d.v));
    uint8x16_t abcd = vpaddq_u8(ab, cd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
}

inline long lane_sum(Bytes16 x) { return vaddlvq_u8(x.v); }

inline Bytes16 pack_pairs(Bytes16 a, Bytes16 b) { return {vuzp1q_u8(a.v, b.v)}; }
inline Bytes16 high_bytes_down(Bytes16 x) {
    return {vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(x.v), 8))};
}

}  // namespace neon

#else

inline namespace word_form {
using words::at_least;
using words::below;
using words::bits_of;
using words::bits_of_64;
using words::Bytes16;
using words::bytes_below;
using words::bytes_equal_to;
using words::bytes_from;
using words::equal;
using words::high_bytes_down;
using words::lane_sum;
using words::pack_pairs;
using words::store16;
using words::store8;
}  // namespace word_form

#endif

// ---- On top of the form of the machine -------------------------------------------

inline Bytes16 load16(const std::uint8_t* p) { return Bytes16::load(p); }
inline Bytes16 splat(std::uint8_t b) { return Bytes16::splat(b); }
inline Bytes16 zeros() { return Bytes16::zeros(); }

// These take any form's Bytes16, so that the tests reach the word form on
// every machine.
template <class Bytes>
Bytes equal(Bytes x, std::uint8_t b) {
    return equal(x, Bytes::splat(b));
}
// Lanes from low to high, both included, unsigned.
template <class Bytes>
Bytes within(Bytes x, std::uint8_t low, std::uint8_t high) {
    if (high == 0xff) return at_least(x, low);
    return at_least(x, low) & below(x, static_cast<std::uint8_t>(high + 1));
}

// ---- Masks of 64 bytes -------------------------------------------------------
// Bit k stands for byte k at p. A loop over the set bits of a mask finds the
// bytes that matter without a branch per byte or a call per byte found (see
// io/chunk_stops.h).

template <class Test>
std::uint64_t mask_of(const std::uint8_t* p, Test test) {
    return bits_of_64(test(load16(p)), test(load16(p + 16)), test(load16(p + 32)),
                      test(load16(p + 48)));
}

#if defined(__SSE2__) || defined(__ARM_NEON)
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
#endif

// The bytes from 128 on: bytes_from(p, 128), where bits_of takes the top bit
// of any lane without a compare before it (SSE2, the word form).
inline std::uint64_t bytes_from_128(const std::uint8_t* p) {
#if defined(__ARM_NEON) && !defined(__SSE2__)
    return bytes_from(p, 128);
#else
    return mask_of(p, [](Bytes16 x) { return x; });
#endif
}

// ---- Masks of 64 bytes in two compares, where the CPU has AVX2 -----------------
// Not every x86-64 has AVX2, so a block loop that gains from it is a template
// on its masks (Masks16 or Masks32), built both ways, and run_with_widest_masks
// takes the build the CPU can run, once per block.

struct Masks16 {
    // Whether a mask is a few vector instructions, not the eight words of the
    // word form: loops that take several masks of each chunk take them so.
#if defined(__SSE2__) || defined(__ARM_NEON)
    static constexpr bool in_vectors = true;
#else
    static constexpr bool in_vectors = false;
#endif
    static std::uint64_t equal_to(const std::uint8_t* p, std::uint8_t ch) {
        return bytes_equal_to(p, ch);
    }
    static std::uint64_t below(const std::uint8_t* p, std::uint8_t limit) {
        return bytes_below(p, limit);
    }
    static std::uint64_t from(const std::uint8_t* p, std::uint8_t least) {
        return bytes_from(p, least);
    }
    static std::uint64_t from_128(const std::uint8_t* p) { return bytes_from_128(p); }
    // The 64 bytes at from stored at to, in the moves the compiler finds best.
    static void copy_64(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 64); }
};

enum class MaskWidth { sixteen, thirty_two };

#if defined(ZET_MASKS32)

struct Masks32 {
    static constexpr bool in_vectors = true;
    template <class Test>
    [[gnu::target("avx2"), gnu::always_inline]] static std::uint64_t mask_of(const std::uint8_t* p,
                                                                            Test test) {
        __m256i low = test(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        __m256i high = test(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
        return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
               std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    }
    [[gnu::target("avx2")]] static std::uint64_t equal_to(const std::uint8_t* p, std::uint8_t ch) {
        __m256i splat = _mm256_set1_epi8(static_cast<char>(ch));
        return mask_of(p, [splat](__m256i x) __attribute__((target("avx2"))) {
            return _mm256_cmpeq_epi8(x, splat);
        });
    }
    // AVX2 too compares bytes as signed numbers only: through min and max.
    [[gnu::target("avx2")]] static std::uint64_t below(const std::uint8_t* p, std::uint8_t limit) {
        __m256i top = _mm256_set1_epi8(static_cast<char>(limit - 1));
        return mask_of(p, [top](__m256i x) __attribute__((target("avx2"))) {
            return _mm256_cmpeq_epi8(_mm256_min_epu8(x, top), x);
        });
    }
    [[gnu::target("avx2")]] static std::uint64_t from(const std::uint8_t* p, std::uint8_t least) {
        __m256i bottom = _mm256_set1_epi8(static_cast<char>(least));
        return mask_of(p, [bottom](__m256i x) __attribute__((target("avx2"))) {
            return _mm256_cmpeq_epi8(_mm256_max_epu8(x, bottom), x);
        });
    }
    [[gnu::target("avx2")]] static std::uint64_t from_128(const std::uint8_t* p) {
        auto top_bits = [p](int at) __attribute__((target("avx2"))) {
            __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(x))};
        };
        return top_bits(0) | top_bits(32) << 32;
    }
    [[gnu::target("avx2")]] static void copy_64(std::uint8_t* to, const std::uint8_t* from) {
        for (int k = 0; k < 64; k += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
    }
};

inline bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
inline MaskWidth widest_mask_width() {
    return cpu_has_avx2() ? MaskWidth::thirty_two : MaskWidth::sixteen;
}

#else

inline MaskWidth widest_mask_width() { return MaskWidth::sixteen; }

#endif

// The width the block loops take: the widest of the CPU, chosen at the start.
inline MaskWidth chosen_mask_width = widest_mask_width();

// For the tests alone, which run every block loop with every width the CPU
// has: false, and nothing changed, when it has not this one.
inline bool use_mask_width_for_tests(MaskWidth width) {
    if (width == MaskWidth::thirty_two && widest_mask_width() != width) return false;
    chosen_mask_width = width;
    return true;
}

#if defined(ZET_MASKS32)
// Kernel::run<Masks32> with all it calls inline, so that its loops are built
// for AVX2 too.
template <class Kernel, class... Args>
[[gnu::target("avx2"), gnu::flatten]] auto run_with_masks32(Args... args) {
    return Kernel::template run<Masks32>(args...);
}
#endif

// Kernel::run<Masks32> when the CPU has AVX2, else Kernel::run<Masks16>.
template <class Kernel, class... Args>
auto run_with_widest_masks(Args... args) {
#if defined(ZET_MASKS32)
    if (chosen_mask_width == MaskWidth::thirty_two) return run_with_masks32<Kernel>(args...);
#endif
    return Kernel::template run<Masks16>(args...);
}

// ---- Counting LFs --------------------------------------------------------------
// For the spinner of the transformations that tick once per LF, without a call
// or a branch per LF.

// Counted in runs of 255 into a one-byte counter, which the compiler turns into
// vector compares.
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
// that have the bytes in vector registers already, which a second pass over
// each block with count_lf would slow.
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

}  // namespace zet::io
