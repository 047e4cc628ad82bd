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

// The place of set bit number k (from 0) of x, which has more than k: the
// counts of bits of its bytes summed up to each byte find the byte, and a
// short loop the bit in it. No branch on the bits, no instruction beyond the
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
    unsigned before = byte == 0 ? 0 : static_cast<unsigned>(through >> (8 * byte - 8) & 0xff);
    auto bits = static_cast<unsigned>(x >> (8 * byte) & 0xff);
    for (unsigned left = k - before; left > 0; --left) bits &= bits - 1;
    return 8 * byte + static_cast<unsigned>(std::countr_zero(bits));
}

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
    bool plain = cont == expected && (high & ~cont & ~leads) == 0;
    // The continuation bytes that the last leads ask of the next chunk.
    unsigned next_spill = 0;
    if (narrow >> 63) {
        next_spill = 1;
        plain = plain && (p[64] & 0xc0) == 0x80;
    } else if (wide >> 63) {
        next_spill = 2;
        plain = plain && (p[64] & 0xc0) == 0x80 && (p[65] & 0xc0) == 0x80;
    } else if (wide >> 62 & 1) {
        next_spill = 1;
        plain = plain && (p[64] & 0xc0) == 0x80;
    }
    if (plain && may_be_odd() != 0) plain = odd() == 0;
    return {~cont, wide, next_spill, plain};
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
// The same in AVX2: the classes of a byte are the bits that the tables of its
// low and of its high half both give, so that one lookup in each stands for
// the compares of every range.
namespace chunk_classes_avx2 {

enum : std::uint8_t {
    narrow_c = 1,  // C2-CB
    narrow_d = 2,  // CE-D1, D3-D5 (with narrow_c: CE, CF)
    wide = 4,      // E3-E9
    odd_c = 8,     // C2
    odd_e3 = 16,   // E3
    continuation = 32,
    odd_e4 = 64,   // E4
};

// By the low half of a byte: the classes whose bytes have it.
inline constexpr std::uint8_t by_low[16] = {
    continuation | narrow_d,                           // x0
    continuation | narrow_d,                           // x1
    continuation | narrow_c | odd_c,                   // x2
    continuation | narrow_c | narrow_d | wide | odd_e3,  // x3
    continuation | narrow_c | narrow_d | wide | odd_e4,  // x4
    continuation | narrow_c | narrow_d | wide,         // x5
    continuation | narrow_c | wide,                    // x6
    continuation | narrow_c | wide,                    // x7
    continuation | narrow_c | wide,                    // x8
    continuation | narrow_c | wide,                    // x9
    continuation | narrow_c,                           // xA
    continuation | narrow_c,                           // xB
    continuation,                                      // xC
    continuation,                                      // xD
    continuation | narrow_c,                           // xE (CE)
    continuation | narrow_c,                           // xF (CF)
};
// By the high half: C for narrow_c and odd_c, D for narrow_d, E for wide,
// odd_e3 and odd_e4, 8 to B for continuation.
inline constexpr std::uint8_t by_high[16] = {
    0, 0, 0, 0, 0, 0, 0, 0,                                          // 0x-7x
    continuation, continuation, continuation, continuation,          // 8x-Bx
    narrow_c | odd_c, narrow_d, wide | odd_e3 | odd_e4, 0,           // Cx-Fx
};

[[gnu::target("avx2")]] inline __m256i table(const std::uint8_t (&bytes)[16]) {
    __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return _mm256_broadcastsi128_si256(half);
}

[[gnu::target("avx2")]] inline __m256i classes(__m256i x) {
    __m256i low_half = _mm256_set1_epi8(0x0f);
    __m256i low = _mm256_and_si256(x, low_half);
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), low_half);
    return _mm256_and_si256(_mm256_shuffle_epi8(table(by_low), low), _mm256_shuffle_epi8(table(by_high), high));
}

// Bit k: byte k of the two halves has one of the classes.
[[gnu::target("avx2")]] inline std::uint64_t with_class(__m256i low, __m256i high, std::uint8_t which) {
    __m256i none = _mm256_set1_epi8(0);
    __m256i of = _mm256_set1_epi8(static_cast<char>(which));
    auto lacking = [&](__m256i c) __attribute__((target("avx2"))) {
        return std::uint64_t{static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(c, of), none)))};
    };
    return ~(lacking(low) | lacking(high) << 32);
}

[[gnu::target("avx2")]] inline __m256i equal(__m256i x, std::uint8_t b) {
    return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(b)));
}
[[gnu::target("avx2")]] inline __m256i in_range(__m256i x, std::uint8_t low, std::uint8_t count) {
    __m256i from_low = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(low)));
    __m256i top = _mm256_set1_epi8(static_cast<char>(count - 1));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(from_low, top), from_low);
}

// chunk_tests::exception on 32 lanes.
[[gnu::target("avx2")]] inline std::uint32_t exception_bits(const std::uint8_t* q) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
    __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2));
    __m256i after_e3 = _mm256_or_si256(
        _mm256_or_si256(_mm256_xor_si256(in_range(s, 0x84, 6), equal(s, 0x85)),
                        _mm256_and_si256(equal(s, 0x80), _mm256_or_si256(in_range(t, 0xaa, 4), equal(t, 0xbf)))),
        _mm256_or_si256(_mm256_and_si256(equal(s, 0x81), equal(t, 0x80)),
                        _mm256_and_si256(equal(s, 0x82), in_range(t, 0x97, 4))));
    __m256i odd = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(equal(x, 0xc2), equal(s, 0xad)),
                        _mm256_and_si256(equal(x, 0xe4), equal(s, 0xb7))),
        _mm256_and_si256(equal(x, 0xe3), after_e3));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(odd));
}

}  // namespace chunk_classes_avx2

[[gnu::target("avx2")]] inline ChunkCharacters characters_of_chunk_avx2(const std::uint8_t* p, unsigned spill) {
    using namespace chunk_classes_avx2;
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    std::uint64_t from_128 = std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
                             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
    if (from_128 == 0) return {~std::uint64_t{0}, 0, 0, spill == 0};
    __m256i low_classes = classes(low), high_classes = classes(high);
    // C2 is odd only before AD: most chunks of Latin text hold it before
    // other bytes (U+00B0, U+00BD).
    auto may_be_odd = [&]() __attribute__((target("avx2"))) {
        std::uint64_t c2 = with_class(low_classes, high_classes, odd_c);
        if (c2) {
            auto ad = [](__m256i x) __attribute__((target("avx2"))) {
                return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(equal(x, 0xad)))};
            };
            c2 &= (ad(low) | ad(high) << 32) >> 1 | std::uint64_t{1} << 63;
        }
        return c2 | with_class(low_classes, high_classes, odd_e3 | odd_e4);
    };
    auto odd = [p]() __attribute__((target("avx2"))) {
        return std::uint64_t{exception_bits(p)} | std::uint64_t{exception_bits(p + 32)} << 32;
    };
    return characters_from_masks(p, spill, from_128, with_class(low_classes, high_classes, continuation),
                                 with_class(low_classes, high_classes, narrow_c | narrow_d),
                                 with_class(low_classes, high_classes, wide), may_be_odd, odd);
}
#endif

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
        for (std::size_t i = 0; i < whole; ++i) {
            chunks[i] = chunk_of(from + 64 * i, spill_into(i));
        }
        if (std::size_t rest = size % 64) {
            const std::uint8_t* last = from + 64 * whole;
            // In the word form a copy costs less than the masks of the
            // bytes after the line.
            if (vector_masks && readable && readable - last >= 64 + 2) {
                chunks[whole] = chunk_of(last, spill_into(whole));
            } else {
                std::uint8_t copy[64 + 8] = {};
                std::memcpy(copy, last, rest);
                chunks[whole] = chunk_of(copy, spill_into(whole));
            }
            std::uint64_t inside = (std::uint64_t{1} << rest) - 1;
            chunks[whole].starts &= inside;
            chunks[whole].wide &= inside;
        }
        // Where a chunk is walked character by character, the walk says where
        // the next chunk's first character begins, not its masks.
        for (std::size_t i = 1; i <= whole && i < most_chunks; ++i)
            if (!chunks[i - 1].plain && chunks[i - 1].spill) chunks[i].plain = false;
    }

    unsigned spill_into(std::size_t i) const { return i == 0 ? 0 : chunks[i - 1].spill; }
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
