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

// The 64 bytes at p, whose first `spill` bytes end the last character of the
// chunk before; 2 bytes after them are read.
inline ChunkCharacters characters_of_chunk(const std::uint8_t* p, unsigned spill) {
    using namespace chunk_tests;
    std::uint64_t spilled = (std::uint64_t{1} << spill) - 1;
    std::uint64_t high = io::bytes_from(p, 0x80);
    if (high == 0) return {~std::uint64_t{0}, 0, 0, spill == 0};
    std::uint64_t cont = io::mask_of(p, continuation);
    std::uint64_t narrow = io::mask_of(p, narrow_lead);
    std::uint64_t wide = io::mask_of(p, wide_lead);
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
    if (plain && io::mask_of(p, needs_exception_test) != 0) {
        std::uint64_t odd = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t* q = p + 16 * k;
            odd |= std::uint64_t{io::bits_of(exception(io::load16(q), io::load16(q + 1), io::load16(q + 2)))}
                   << (16 * k);
        }
        plain = odd == 0;
    }
    return {~cont, wide, next_spill, plain};
}

// The chunks of one line (at most line_limit bytes); the last is read from a
// copy with NULs after it.
struct LineCharacters {
  public:
    static constexpr std::size_t most_chunks = (line_limit + 63) / 64;
    const std::uint8_t* begin;
    const std::uint8_t* end;
    std::array<ChunkCharacters, most_chunks> chunks;

    LineCharacters() = default;  // nothing read yet, and nothing zeroed
    LineCharacters(const std::uint8_t* from, const std::uint8_t* to) { read(from, to); }

    void read(const std::uint8_t* from, const std::uint8_t* to) {
        begin = from;
        end = to;
        std::size_t size = static_cast<std::size_t>(to - from);
        std::size_t whole = size / 64;
        for (std::size_t i = 0; i < whole; ++i) {
            chunks[i] = characters_of_chunk(from + 64 * i, spill_into(i));
        }
        if (std::size_t rest = size % 64) {
            std::uint8_t copy[64 + 8] = {};
            std::memcpy(copy, from + 64 * whole, rest);
            chunks[whole] = characters_of_chunk(copy, spill_into(whole));
            std::uint64_t inside = (std::uint64_t{1} << rest) - 1;
            chunks[whole].starts &= inside;
            chunks[whole].wide &= inside;
        }
        // Where a chunk is walked character by character, the walk says where
        // the next chunk's first character begins, not its masks.
        for (std::size_t i = 1; i <= whole && i < most_chunks; ++i)
            if (!chunks[i - 1].plain && chunks[i - 1].spill) chunks[i].plain = false;
    }

  private:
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

// The 64 bytes at p, whose first `spill` bytes end the last character of the
// chunk before; up to 3 bytes after them are read.
inline ChunkColumns columns_of_chunk(const std::uint8_t* p, unsigned spill) {
    ChunkCharacters chunk = characters_of_chunk(p, spill);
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
inline SpanColumns columns_of_span(const std::uint8_t* from, const std::uint8_t* to) {
    std::size_t columns = 0;
    unsigned spill = 0;
    const std::uint8_t* p = from;
    for (; to - p > 64; p += 64) {
        ChunkColumns chunk = columns_of_chunk(p, spill);
        columns += count_bits(chunk.counted) + count_bits(chunk.wide);
        spill = chunk.spill;
    }
    if (p >= to) return {columns, spill};
    auto size = static_cast<unsigned>(to - p);  // 1 to 64
    ChunkColumns chunk = columns_of_chunk(p, spill);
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
        // The smallest s whose bytes [first, s) pass width: byte s - 1 begins
        // the character that passes it.
        unsigned low = first, high = stop < 64 ? static_cast<unsigned>(stop) : 64;
        while (high - low > 1) {
            unsigned mid = (low + high) / 2;
            std::uint64_t below_mid = mid == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << mid) - 1;
            if (col + columns_in(range & below_mid) > width) high = mid;
            else low = mid;
        }
        std::uint64_t before = low == 0 ? 0 : (std::uint64_t{1} << low) - 1;
        return {chunk_begin + low, col + columns_in(range & before)};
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
