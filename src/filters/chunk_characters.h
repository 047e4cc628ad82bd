#pragma once
// The characters of a line of UTF-8 text 64 bytes at a time, from masks, for
// the columns of fold -u and tabs -u. A chunk is plain when every character
// that begins in it is ASCII, a two-byte sequence of one column (Latin,
// Greek, Cyrillic, Armenian) or a three-byte one of two (CJK from U+3000 on,
// the lead bytes E3 to E9), less the few of those ranges that are marks,
// format characters or of one column: there the columns are counts of bits.
// Any other chunk is walked character by character.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/lines.h"
#include "io/byte_masks.h"
#include "io/unicode.h"
#include "io/utf8.h"

namespace zet::filters {

// Whether the masks of 64 bytes are vector compares here: in the word form
// (no SSE2 or NEON) the many masks of a chunk cost more than a walk over its
// characters.
#if defined(__SSE2__) || defined(__ARM_NEON)
inline constexpr bool vector_masks = true;
#else
inline constexpr bool vector_masks = false;
#endif

struct ChunkCharacters {
    std::uint64_t starts;  // bit k: byte k begins a character
    std::uint64_t wide;    // bit k: byte k begins one of two columns
    unsigned spill;        // the bytes of the next chunk that end its last character
    bool plain;
};

// The set bits of x, inline: a baseline x86-64 has no instruction for it, and
// std::popcount calls a library function there.
constexpr unsigned count_bits(std::uint64_t x) {
    x -= x >> 1 & 0x5555555555555555;
    x = (x & 0x3333333333333333) + (x >> 2 & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<unsigned>((x * 0x0101010101010101) >> 56);
}

// The places of the set bits of each byte value, in order.
inline constexpr auto places_in_byte = [] {
    std::array<std::array<std::uint8_t, 8>, 256> places{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned k = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (byte >> bit & 1) places[byte][k++] = static_cast<std::uint8_t>(bit);
    }
    return places;
}();

// The place of set bit number k (from 0) of x, which has more than k: the
// counts of bits of its bytes summed up to each byte find the byte, and a
// table the bit in it. No branch on the bits, no instruction beyond the
// baseline's.
constexpr unsigned select_bit(std::uint64_t x, unsigned k) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    std::uint64_t counts = x - (x >> 1 & 0x5555555555555555);
    counts = (counts & 0x3333333333333333) + (counts >> 2 & 0x3333333333333333);
    counts = (counts + (counts >> 4)) & 0x0f0f0f0f0f0f0f0f;
    std::uint64_t through = counts * ones;  // byte i: the bits of bytes 0 to i, at most 64
    // The high bit of each byte whose sum is k + 1 or more: no sum reaches 256.
    std::uint64_t reached = (through + ones * (127 - k)) & 0x8080808080808080;
    auto byte = static_cast<unsigned>(std::countr_zero(reached)) / 8;
    // The sum of the bytes before it: through shifted by one byte more.
    auto before = static_cast<unsigned>((through << 8) >> (8 * byte) & 0xff);
    auto bits = static_cast<unsigned>(x >> (8 * byte) & 0xff);
    return 8 * byte + places_in_byte[bits][k - before];
}

// The counts and selections of bits of a line's masks: by the formulas
// above, which every CPU runs, or (FastBits) by one instruction each, for the
// code built for AVX-512, whose CPUs all have them and run them fast.
struct PortableBits {
    static unsigned count(std::uint64_t x) { return count_bits(x); }
    static unsigned select(std::uint64_t x, unsigned k) { return select_bit(x, k); }
};

#if defined(ZET_MASKS32)
struct FastBits {
    [[gnu::target("popcnt")]] static unsigned count(std::uint64_t x) {
        return static_cast<unsigned>(std::popcount(x));
    }
    [[gnu::target("bmi2")]] static unsigned select(std::uint64_t x, unsigned k) {
        return static_cast<unsigned>(std::countr_zero(_pdep_u64(std::uint64_t{1} << k, x)));
    }
};
#endif

namespace chunk_tests {

inline io::Bytes16 in_range(io::Bytes16 x, std::uint8_t low, std::uint8_t count) {
    return io::below(x - io::splat(low), count);
}

// The lead bytes of the plain two-byte sequences: C2-CB, CE-D1, D3-D5. CC and
// CD lead the combining marks U+0300-036F, D2 and D6-DF take in the marks of
// Cyrillic, Hebrew, Arabic, Syriac and more.
inline io::Bytes16 narrow_lead(io::Bytes16 x) {
    return in_range(x, 0xc2, 10) | in_range(x, 0xce, 4) | in_range(x, 0xd3, 3);
}

// The lead bytes of the three-byte sequences U+3000-9FFF, which are two
// columns wide but for the exceptions below.
inline io::Bytes16 wide_lead(io::Bytes16 x) { return in_range(x, 0xe3, 7); }

inline io::Bytes16 continuation(io::Bytes16 x) { return in_range(x, 0x80, 0x40); }

// The plain leads whose character is no plain one after all, from the lead x
// and the next two bytes s and t: the soft hyphen U+00AD (C2 AD); the
// hexagrams U+4DC0-4DFF (E4 B7), one column; in U+3000-30FF the marks
// U+302A-302D and U+3099-309A and the narrow U+303F, U+3040, U+3097-3098; and
// the blocks U+3100-313F and U+3180-327F, which mix both widths.
inline io::Bytes16 exception(io::Bytes16 x, io::Bytes16 s, io::Bytes16 t) {
    using io::equal;
    io::Bytes16 after_e3 = (in_range(s, 0x84, 6) ^ equal(s, 0x85)) |
                           (equal(s, 0x80) & (in_range(t, 0xaa, 4) | equal(t, 0xbf))) |
                           (equal(s, 0x81) & equal(t, 0x80)) |
                           (equal(s, 0x82) & in_range(t, 0x97, 4));
    return (equal(x, 0xc2) & equal(s, 0xad)) | (equal(x, 0xe4) & equal(s, 0xb7)) |
           (equal(x, 0xe3) & after_e3);
}

inline io::Bytes16 needs_exception_test(io::Bytes16 x) {
    return io::equal(x, 0xc2) | in_range(x, 0xe3, 2);
}

}  // namespace chunk_tests

// The bytes of the next chunk that the last plain leads of the 64 at p ask
// for (narrow and wide: their bits), and whether they are continuation bytes
// there; with no branch on them: in text their places are as likely as any.
struct SpillOut {
    unsigned spill;
    bool follows;
};

inline SpillOut spill_out(const std::uint8_t* p, std::uint64_t narrow, std::uint64_t wide) {
    // No byte is both a narrow and a wide lead.
    auto narrow_last = static_cast<unsigned>(narrow >> 63);
    auto wide_last = static_cast<unsigned>(wide >> 63);
    auto wide_before_last = static_cast<unsigned>(wide >> 62 & 1) & ~(narrow_last | wide_last);
    unsigned spill = narrow_last + 2 * wide_last + wide_before_last;
    bool first_follows = (p[64] & 0xc0) == 0x80, second_follows = (p[65] & 0xc0) == 0x80;
    bool follows = (spill < 1 || first_follows) & (spill < 2 || second_follows);
    return {spill, follows};
}

// What characters_of_chunk makes of the masks of the 64 bytes at p (high:
// from 128 on, cont: continuation bytes, narrow and wide: the plain leads),
// given by one form of the vector code, as are may_be_odd(), the leads that
// exception may take out, and odd(), the ones it does.
template <class MayBeOdd, class Odd>
inline ChunkCharacters characters_from_masks(const std::uint8_t* p, unsigned spill, std::uint64_t high,
                                             std::uint64_t cont, std::uint64_t narrow, std::uint64_t wide,
                                             MayBeOdd may_be_odd, Odd odd) {
    std::uint64_t spilled = (std::uint64_t{1} << spill) - 1;
    std::uint64_t leads = narrow | wide;
    // Every continuation byte where a lead asks for one, and none elsewhere;
    // nothing from 128 on but these.
    std::uint64_t expected = leads << 1 | wide << 2 | spilled;
    SpillOut next = spill_out(p, narrow, wide);
    bool plain = (cont == expected) & ((high & ~cont & ~leads) == 0) & next.follows;
    if (plain && may_be_odd() != 0) plain = odd() == 0;
    return {~cont, wide, next.spill, plain};
}

// The 64 bytes at p, whose first `spill` bytes end the last character of the
// chunk before; 2 bytes after them are read.
inline ChunkCharacters characters_of_chunk(const std::uint8_t* p, unsigned spill) {
    using namespace chunk_tests;
    std::uint64_t high = io::bytes_from_128(p);
    if (high == 0) return {~std::uint64_t{0}, 0, 0, spill == 0};
    auto may_be_odd = [p] { return io::mask_of(p, needs_exception_test); };
    auto odd = [p] {
        std::uint64_t odd = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t* q = p + 16 * k;
            odd |= std::uint64_t{io::bits_of(exception(io::load16(q), io::load16(q + 1), io::load16(q + 2)))}
                   << (16 * k);
        }
        return odd;
    };
    return characters_from_masks(p, spill, high, io::mask_of(p, continuation), io::mask_of(p, narrow_lead),
                                 io::mask_of(p, wide_lead), may_be_odd, odd);
}

#if defined(ZET_MASKS32)
// The same in AVX2. The classes of a byte are the bits that the tables of its
// low and of its high half both give, so that one lookup in each stands for
// the compares of every range; the exceptions are three such lookups, of the
// lead and of the two bytes after it, that must share a bit.
namespace chunk_classes_avx2 {

// The bits of a lead's class, placed so that each mask is a shift and a
// movemask away (narrow: either of its two top bits).
enum : std::uint8_t {
    narrow_d = 0x80,  // D0, D1, D3-D5
    narrow_c = 0x40,  // C2-CB, CE, CF
    wide = 0x20,      // E3-E9
    odd_e = 0x10,     // E3, E4
    odd_c = 0x08,     // C2
};

// By the low half of a byte: the classes whose bytes have it.
alignas(16) inline constexpr std::uint8_t by_low[16] = {
    narrow_d,                                     // x0
    narrow_d,                                     // x1
    narrow_c | odd_c,                             // x2
    narrow_c | narrow_d | wide | odd_e,           // x3
    narrow_c | narrow_d | wide | odd_e,           // x4
    narrow_c | narrow_d | wide,                   // x5
    narrow_c | wide,                              // x6
    narrow_c | wide,                              // x7
    narrow_c | wide,                              // x8
    narrow_c | wide,                              // x9
    narrow_c,                                     // xA
    narrow_c,                                     // xB
    0,                                            // xC
    0,                                            // xD
    narrow_c,                                     // xE
    narrow_c,                                     // xF
};
// By the high half.
alignas(16) inline constexpr std::uint8_t by_high[16] = {
    0, 0, 0, 0, 0, 0, 0, 0,                       // 0x-7x
    0, 0, 0, 0,                                   // 8x-Bx
    narrow_c | odd_c, narrow_d, wide | odd_e, 0,  // Cx-Fx
};

// The exceptions of chunk_tests::exception, one bit each where the lead x,
// the byte s after it and the byte t after that all have it.
enum : std::uint8_t {
    e3_84_89 = 0x01,     // E3 84, E3 86-89: U+3100-313F, U+3180-327F
    e3_80_aa_ad = 0x02,  // E3 80 AA-AD: U+302A-302D
    e3_80_bf = 0x04,     // E3 80 BF: U+303F
    e3_81_80 = 0x08,     // E3 81 80: U+3040
    e3_82_97_9a = 0x10,  // E3 82 97-9A: U+3097-309A
    e4_b7 = 0x20,        // E4 B7: U+4DC0-4DFF
    c2_ad = 0x40,        // C2 AD: U+00AD
    of_e3 = e3_84_89 | e3_80_aa_ad | e3_80_bf | e3_81_80 | e3_82_97_9a,
    any_t = e3_84_89 | e4_b7 | c2_ad,  // the exceptions that take any third byte
};

alignas(16) inline constexpr std::uint8_t lead_low[16] = {0, 0, c2_ad, of_e3, e4_b7};
alignas(16) inline constexpr std::uint8_t lead_high[16] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c2_ad, 0, of_e3 | e4_b7, 0};
alignas(16) inline constexpr std::uint8_t second_low[16] = {
    e3_80_aa_ad | e3_80_bf,  // x0
    e3_81_80,                // x1
    e3_82_97_9a,             // x2
    0,                       // x3
    e3_84_89,                // x4
    0,                       // x5
    e3_84_89,                // x6
    e3_84_89 | e4_b7,        // x7
    e3_84_89,                // x8
    e3_84_89,                // x9
    0, 0, 0,                 // xA-xC
    c2_ad,                   // xD
    0, 0,                    // xE, xF
};
alignas(16) inline constexpr std::uint8_t second_high[16] = {
    0, 0, 0, 0, 0, 0, 0, 0, of_e3, 0, c2_ad, e4_b7, 0, 0, 0, 0};
alignas(16) inline constexpr std::uint8_t third_low[16] = {
    any_t | e3_81_80,                // x0
    any_t, any_t, any_t, any_t, any_t, any_t,
    any_t | e3_82_97_9a,             // x7
    any_t | e3_82_97_9a,             // x8
    any_t | e3_82_97_9a,             // x9
    any_t | e3_82_97_9a | e3_80_aa_ad,  // xA
    any_t | e3_80_aa_ad,             // xB
    any_t | e3_80_aa_ad,             // xC
    any_t | e3_80_aa_ad,             // xD
    any_t,                           // xE
    any_t | e3_80_bf,                // xF
};
alignas(16) inline constexpr std::uint8_t third_high[16] = {
    any_t, any_t, any_t, any_t, any_t, any_t, any_t, any_t,
    any_t | e3_81_80,      // 8x
    any_t | e3_82_97_9a,   // 9x
    any_t | e3_80_aa_ad,   // Ax
    any_t | e3_80_bf,      // Bx
    any_t, any_t, any_t, any_t,
};

[[gnu::target("avx2")]] inline __m256i table(const std::uint8_t (&bytes)[16]) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

[[gnu::target("avx2")]] inline std::uint32_t top_bits(__m256i x) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
}

// The two halves of each byte of 32, as indices into the tables.
struct Halves {
    __m256i low, high;
};

[[gnu::target("avx2")]] inline Halves halves_of(__m256i x) {
    __m256i low_half = _mm256_set1_epi8(0x0f);
    return {_mm256_and_si256(x, low_half), _mm256_and_si256(_mm256_srli_epi16(x, 4), low_half)};
}

[[gnu::target("avx2")]] inline __m256i lookup(Halves h, const std::uint8_t (&low)[16],
                                              const std::uint8_t (&high)[16]) {
    return _mm256_and_si256(_mm256_shuffle_epi8(table(low), h.low), _mm256_shuffle_epi8(table(high), h.high));
}

// The masks of 32 bytes.
struct Masks {
    std::uint32_t from_128, continuation, narrow, wide;
    bool may_be_odd;  // holds C2, E3 or E4
    __m256i classes;
};

[[gnu::target("avx2")]] inline Masks masks_of(__m256i x) {
    __m256i classes = lookup(halves_of(x), by_low, by_high);
    // 80-BF are the bytes below C0 as signed bytes.
    __m256i continuation = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xc0)), x);
    return {top_bits(x), top_bits(continuation),
            top_bits(_mm256_adds_epu8(classes, _mm256_set1_epi8(0x40))),  // narrow_d or narrow_c
            top_bits(_mm256_slli_epi16(classes, 2)),
            !_mm256_testz_si256(classes, _mm256_set1_epi8(odd_e | odd_c)), classes};
}

// Bit k: the lead at q + k begins an exception; reads q to q + 33.
[[gnu::target("avx2")]] inline std::uint32_t exception_bits(const std::uint8_t* q) {
    auto at = [q](int k) __attribute__((target("avx2"))) {
        return halves_of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k)));
    };
    __m256i shared = _mm256_and_si256(_mm256_and_si256(lookup(at(0), lead_low, lead_high),
                                                       lookup(at(1), second_low, second_high)),
                                      lookup(at(2), third_low, third_high));
    return ~top_bits(_mm256_cmpeq_epi8(shared, _mm256_setzero_si256()));
}

}  // namespace chunk_classes_avx2

[[gnu::target("avx2")]] inline ChunkCharacters characters_of_chunk_avx2(const std::uint8_t* p, unsigned spill) {
    using namespace chunk_classes_avx2;
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if (_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_set1_epi8(static_cast<char>(0x80))))
        return {~std::uint64_t{0}, 0, 0, spill == 0};
    Masks a = masks_of(low), b = masks_of(high);
    auto joined = [](std::uint32_t first, std::uint32_t second) {
        return std::uint64_t{first} | std::uint64_t{second} << 32;
    };
    // C2 is odd only before AD: most chunks of Latin text hold it before
    // other bytes (U+00B0, U+00BD), and need no test.
    auto may_be_odd = [&]() __attribute__((target("avx2"))) {
        if (!a.may_be_odd && !b.may_be_odd) return false;
        auto with_bit = [](const Masks& m, int shift) __attribute__((target("avx2"))) {
            return top_bits(_mm256_slli_epi16(m.classes, shift));
        };
        if (joined(with_bit(a, 3), with_bit(b, 3)) != 0) return true;  // E3 or E4
        auto ad = [](__m256i x) __attribute__((target("avx2"))) {
            return top_bits(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xad))));
        };
        std::uint64_t c2 = joined(with_bit(a, 4), with_bit(b, 4));
        return (c2 & (joined(ad(low), ad(high)) >> 1 | std::uint64_t{1} << 63)) != 0;
    };
    auto odd = [p]() __attribute__((target("avx2"))) {
        return std::uint64_t{exception_bits(p)} | std::uint64_t{exception_bits(p + 32)} << 32;
    };
    return characters_from_masks(p, spill, joined(a.from_128, b.from_128),
                                 joined(a.continuation, b.continuation), joined(a.narrow, b.narrow),
                                 joined(a.wide, b.wide), may_be_odd, odd);
}
#endif

#if defined(ZET_MASKS32)
// The same with AVX-512 where the CPU has it: the 64 bytes in one register,
// every mask one compare or test, and the classes of a lead byte (C0-FF) and
// of a continuation byte (80-BF) one permute each, by tables of 64 bytes made
// from those of the AVX2 form.
#define ZET_CHUNKS512_TARGET "avx2,avx512f,avx512bw,avx512vbmi"

namespace chunk_classes_avx512 {

[[gnu::target(ZET_CHUNKS512_TARGET)]] inline __m512i table(const std::uint8_t (&bytes)[16]) {
    // The masked form: the plain one starts from an undefined register, which
    // GCC 12 reports as read uninitialized.
    return _mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), 0xffff,
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

struct alignas(64) Table64 {
    std::uint8_t bytes[64];
};

// Entry i: the class of byte first + i by the tables of its two halves.
constexpr Table64 table64(std::uint8_t first, const std::uint8_t (&low)[16], const std::uint8_t (&high)[16]) {
    Table64 t{};
    for (unsigned i = 0; i < 64; ++i) {
        unsigned byte = first + i;
        t.bytes[i] = low[byte & 15] & high[byte >> 4];
    }
    return t;
}

using namespace chunk_classes_avx2;
inline constexpr Table64 lead_classes = table64(0xc0, by_low, by_high);
inline constexpr Table64 lead_exceptions = table64(0xc0, lead_low, lead_high);
inline constexpr Table64 second_exceptions = table64(0x80, second_low, second_high);
inline constexpr Table64 third_exceptions = table64(0x80, third_low, third_high);

// The entry of table for the low six bits of each byte of x: the byte's own
// where x is a lead byte, or a continuation byte, as the table is made for.
[[gnu::target(ZET_CHUNKS512_TARGET)]] inline __m512i by_table(__m512i x, const Table64& table) {
    // The masked form, for the same reason as above.
    return _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, x, _mm512_load_si512(table.bytes));
}

[[gnu::target(ZET_CHUNKS512_TARGET)]] inline std::uint64_t with_class(__mmask64 leads, __m512i classes,
                                                                      std::uint8_t which) {
    return _mm512_mask_test_epi8_mask(leads, classes, _mm512_set1_epi8(static_cast<char>(which)));
}

}  // namespace chunk_classes_avx512

[[gnu::target(ZET_CHUNKS512_TARGET)]] inline ChunkCharacters characters_of_chunk_avx512(const std::uint8_t* p,
                                                                                        unsigned spill) {
    using namespace chunk_classes_avx512;
    __m512i x = _mm512_loadu_si512(p);
    std::uint64_t from_128 = _mm512_movepi8_mask(x);
    if (from_128 == 0) return {~std::uint64_t{0}, 0, 0, spill == 0};
    __m512i c0 = _mm512_set1_epi8(static_cast<char>(0xc0));
    // 80-BF are the bytes below C0 as signed bytes.
    __mmask64 continuation = _mm512_cmplt_epi8_mask(x, c0);
    __mmask64 leads = _kandn_mask64(continuation, from_128);
    __m512i classes = by_table(x, lead_classes);
    std::uint64_t narrow = with_class(leads, classes, narrow_d | narrow_c);
    std::uint64_t wide_leads = with_class(leads, classes, wide);
    __m512i next = _mm512_loadu_si512(p + 1);
    if (wide_leads == 0) {
        // Latin, Greek or Cyrillic text: each lead of a plain two-byte
        // character has its continuation byte after it, every continuation
        // byte has one before it, and only the soft hyphen is odd.
        std::uint64_t soft_hyphens = with_class(leads, classes, odd_c) &
                                     _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(static_cast<char>(0xad)));
        std::uint64_t wrong = (leads ^ _mm512_cmplt_epi8_mask(next, c0)) | (leads & ~narrow) | soft_hyphens |
                              ((continuation & 1) ^ spill);
        if (wrong == 0) return {~std::uint64_t{continuation}, 0, static_cast<unsigned>(leads >> 63), true};
    }
    // The exceptions of chunk_classes_avx2::exception_bits, whose bytes
    // after the lead are continuation bytes wherever the chunk is plain.
    // The test costs less than a branch on whether a chunk needs it.
    auto may_be_odd = [] { return true; };
    auto odd = [p, x, next, leads]() __attribute__((target(ZET_CHUNKS512_TARGET))) {
        __m512i shared = _mm512_and_si512(by_table(x, lead_exceptions), by_table(next, second_exceptions));
        return std::uint64_t{
            _mm512_mask_test_epi8_mask(leads, shared, by_table(_mm512_loadu_si512(p + 2), third_exceptions))};
    };
    return characters_from_masks(p, spill, from_128, continuation, narrow, wide_leads, may_be_odd, odd);
}

inline bool cpu_has_chunks512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}
#else
inline bool cpu_has_chunks512() { return false; }
#endif

// Whether the lines of fold -u are read by characters_of_chunk_avx512 (where
// the masks of 32 bytes are chosen too); the tests turn it off and on where
// the CPU has it, to compare each form.
inline bool use_chunks512 = cpu_has_chunks512();

// The chunks of one line (at most line_limit bytes); the last is read from a
// copy with NULs after it, or in place where the bytes after the line can be
// read (up to `readable`): they may make it walked, not counted, but change
// no column of the line.
struct LineCharacters {
  public:
    static constexpr std::size_t most_chunks = (line_limit + 63) / 64;
    const std::uint8_t* begin;
    const std::uint8_t* end;
    std::array<ChunkCharacters, most_chunks> chunks;

    LineCharacters() = default;  // nothing read yet, and nothing zeroed
    LineCharacters(const std::uint8_t* from, const std::uint8_t* to, const std::uint8_t* readable = nullptr) {
        read(from, to, readable);
    }

    // The form of the vector code is chosen once per line.
    void read(const std::uint8_t* from, const std::uint8_t* to, const std::uint8_t* readable = nullptr) {
#if defined(ZET_MASKS32)
        if (io::chosen_mask_width == io::MaskWidth::thirty_two) return read_avx2(from, to, readable);
#endif
        read_by<characters_of_chunk>(from, to, readable);
    }

  private:
#if defined(ZET_MASKS32)
    [[gnu::target("avx2"), gnu::flatten]] void read_avx2(const std::uint8_t* from, const std::uint8_t* to,
                                                         const std::uint8_t* readable) {
        read_by<characters_of_chunk_avx2>(from, to, readable);
    }
#endif

    template <ChunkCharacters (*chunk_of)(const std::uint8_t*, unsigned)>
    void read_by(const std::uint8_t* from, const std::uint8_t* to, const std::uint8_t* readable) {
        begin = from;
        end = to;
        std::size_t size = static_cast<std::size_t>(to - from);
        std::size_t whole = size / 64;
        // Each chunk is finished before it is stored: a load of a chunk just
        // stored in parts would wait for the stores.
        unsigned spill = 0;
        bool walked_before = false;
        auto finish = [&](ChunkCharacters chunk) {
            // Where a chunk is walked character by character, the walk says
            // where the next chunk's first character begins, not its masks.
            if (walked_before && spill) chunk.plain = false;
            walked_before = !chunk.plain;
            spill = chunk.spill;
            return chunk;
        };
        for (std::size_t i = 0; i < whole; ++i) chunks[i] = finish(chunk_of(from + 64 * i, spill));
        if (std::size_t rest = size % 64) {
            const std::uint8_t* last = from + 64 * whole;
            // In the word form a copy costs less than the masks of the
            // bytes after the line.
            ChunkCharacters chunk;
            if (vector_masks && readable && readable - last >= 64 + 2) {
                chunk = chunk_of(last, spill);
            } else {
                std::uint8_t copy[64 + 8] = {};
                std::memcpy(copy, last, rest);
                chunk = chunk_of(copy, spill);
            }
            std::uint64_t inside = (std::uint64_t{1} << rest) - 1;
            chunk.starts &= inside;
            chunk.wide &= inside;
            chunks[whole] = finish(chunk);
        }
    }
};

// The characters that begin in 64 bytes, as masks, from characters_of_chunk
// where the chunk is plain and else from a walk over its characters: tabs -u
// counts its columns from them.
struct ChunkColumns {
    std::uint64_t starts;   // bit k: byte k begins a character
    std::uint64_t counted;  // bit k: byte k begins one of a column or two
    std::uint64_t wide;     // bit k: byte k begins one of two columns
    unsigned spill;         // the bytes of the next chunk that end its last character
};

// characters_of_chunk or a form of it.
using ChunkReader = ChunkCharacters (*)(const std::uint8_t*, unsigned);

// The 64 bytes at p, whose first `spill` bytes end the last character of the
// chunk before; up to 3 bytes after them are read.
template <ChunkReader chunk_of = characters_of_chunk>
inline ChunkColumns columns_of_chunk(const std::uint8_t* p, unsigned spill) {
    ChunkCharacters chunk = chunk_of(p, spill);
    if (chunk.plain) return {chunk.starts, chunk.starts, chunk.wide, chunk.spill};
    ChunkColumns walked{0, 0, 0, 0};
    unsigned k = spill;
    for (; k < 64;) {
        std::uint64_t bit = std::uint64_t{1} << k;
        walked.starts |= bit;
        std::size_t length = 1;
        unsigned columns = 1;
        if (p[k] >= 0x80) {
            length = io::sequence_length(p + k, p + k + 4);
            if (length == 0) length = 1;
            else columns = io::columns_of(io::screen_class(io::decode_sequence(p + k, length)));
        }
        if (columns != 0) walked.counted |= bit;
        if (columns == 2) walked.wide |= bit;
        k += static_cast<unsigned>(length);
    }
    walked.spill = k - 64;
    return walked;
}

struct SpanColumns {
    std::size_t columns;
    unsigned spill;  // the bytes from the span's end on that end its last character
};

// The columns of the characters that begin in [from, to), from the start of
// one; to need not be. Read 64 bytes at a time, and up to 66 bytes beyond the
// last 64 that begin before to.
template <ChunkReader chunk_of = characters_of_chunk>
inline SpanColumns columns_of_span(const std::uint8_t* from, const std::uint8_t* to) {
    std::size_t columns = 0;
    unsigned spill = 0;
    const std::uint8_t* p = from;
    for (; to - p > 64; p += 64) {
        ChunkColumns chunk = columns_of_chunk<chunk_of>(p, spill);
        columns += count_bits(chunk.counted) + count_bits(chunk.wide);
        spill = chunk.spill;
    }
    if (p >= to) return {columns, spill};
    auto size = static_cast<unsigned>(to - p);  // 1 to 64
    ChunkColumns chunk = columns_of_chunk<chunk_of>(p, spill);
    std::uint64_t span = ~std::uint64_t{0} >> (64 - size);
    columns += count_bits(chunk.counted & span) + count_bits(chunk.wide & span);
    if (size == 64) return {columns, chunk.spill};
    std::uint64_t later = chunk.starts >> size;
    return {columns, later ? static_cast<unsigned>(std::countr_zero(later)) : 64 - size + chunk.spill};
}

struct Reach {
    const std::uint8_t* at;
    std::size_t columns;  // of the characters before it
};

// The first character of [from, end) at which the columns counted from `from`
// pass width, or end. from begins a character, end is at most the line's end.
inline Reach reach_columns(const LineCharacters& line, const std::uint8_t* from,
                           const std::uint8_t* end, std::size_t width) {
    std::size_t col = 0;
    const std::uint8_t* p = from;  // where the walk is: a character's first byte
    while (p < end) {
        auto offset = static_cast<std::size_t>(p - line.begin);
        std::size_t index = offset / 64;
        const ChunkCharacters& chunk = line.chunks[index];
        const std::uint8_t* chunk_begin = line.begin + 64 * index;
        if (!chunk.plain) {
            const std::uint8_t* chunk_end = chunk_begin + 64;
            for (; p < end && p < chunk_end;) {
                std::size_t length = 1;
                unsigned columns = 1;
                if (*p >= 0x80) {
                    length = io::sequence_length(p, end);
                    if (length == 0) length = 1;
                    else columns = io::columns_of(io::screen_class(io::decode_sequence(p, length)));
                }
                if (col + columns > width) return {p, col};
                col += columns;
                p += length;
            }
            continue;
        }
        auto first = static_cast<unsigned>(offset % 64);
        auto stop = static_cast<std::size_t>(end - chunk_begin);
        std::uint64_t range = ~std::uint64_t{0} << first;
        if (stop < 64) range &= (std::uint64_t{1} << stop) - 1;
        // A wide character's second column is the bit after its lead, which
        // begins none: one count of bits.
        auto columns_in = [&](std::uint64_t bits) {
            std::uint64_t wide = chunk.wide & bits;
            return std::size_t{count_bits((chunk.starts & bits) | wide << 1)} +
                   static_cast<std::size_t>(wide >> 63);
        };
        std::size_t here = columns_in(range);
        if (col + here <= width) {
            col += here;
            if (stop <= 64) return {end, col};
            p = chunk_begin + 64 + chunk.spill;
            continue;
        }
        // One bit per column: its character's start, and the byte after a
        // wide lead for its second; a wide lead at bit 63 has it in the next
        // chunk. Column number `fits` of them is the first that passes width.
        auto fits = static_cast<unsigned>(width - col);
        std::uint64_t wide = chunk.wide & range;
        std::uint64_t column_bits = (chunk.starts & range) | wide << 1;
        if (count_bits(column_bits) == fits) return {chunk_begin + 63, col + fits - 1};
        unsigned passing = select_bit(column_bits, fits);
        if (chunk.starts >> passing & 1) return {chunk_begin + passing, col + fits};
        return {chunk_begin + passing - 1, col + fits - 1};  // the second column of a wide one
    }
    return {end, col};
}

inline const std::uint8_t* first_past_columns(const LineCharacters& line, const std::uint8_t* from,
                                              const std::uint8_t* end, std::size_t width) {
    return reach_columns(line, from, end, width).at;
}

// The columns of [from, to), which begin characters of the line.
inline std::size_t columns_between(const LineCharacters& line, const std::uint8_t* from,
                                   const std::uint8_t* to) {
    return reach_columns(line, from, to, ~std::size_t{0}).columns;
}

}  // namespace zet::filters
