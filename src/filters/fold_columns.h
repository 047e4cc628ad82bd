#pragma once
// fold -u on the text of one line, inline, so that the walk of fold.cpp builds
// it for AVX2 with the rest of its loop (counts of bits there are one
// instruction).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "filters/chunk_characters.h"
#include "filters/lines.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters::fold_columns {

// A piece and its CR LF. With in_walk the piece goes in copies of 64 bytes,
// which read and write up to 63 bytes beyond it: a walk has them in its block
// and its output buffer.
template <bool in_walk = false>
inline std::uint8_t* write_piece(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to) {
    auto length = static_cast<std::size_t>(to - from);
    if constexpr (in_walk) {
        for (std::size_t done = 0; done < length; done += 64) std::memcpy(out + done, from + done, 64);
    } else {
        std::memcpy(out, from, length);
    }
    out[length] = '\r';
    out[length + 1] = '\n';
    return out + length + 2;
}

inline bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == '\t'; }
inline bool is_cut(std::uint8_t ch) { return ch == '\r' || ch == '\n'; }

// Whether a mark begins at p, before end: its lead byte is at least CC (U+0300).
inline bool mark_at(const std::uint8_t* p, const std::uint8_t* end) {
    return p < end && *p >= 0xcc && unit_at(p, end).kind == io::ScreenClass::mark;
}

// A line that fits as it is: in a walk, whose copy of the line's chunks the
// output already holds, it is passed over.
template <bool in_walk>
inline void keep_line(const std::uint8_t* text, std::size_t size) {
    if constexpr (in_walk) {
        io::output.pos += size;
    } else {
        io::put_bytes(text, size);
    }
}

// ---- Lines whose chunks are all plain ------------------------------------------
// Most text is ASCII, Latin, Greek, Cyrillic or CJK: every chunk of its lines
// is plain (chunk_characters.h), and such a line folds from masks alone, with
// no walk over its bytes. It holds no mark, so every blank is a break.

// The spaces and tabs, and the CRs and LFs, of 64 bytes.
struct FoldStops {
    std::uint64_t blanks, cuts;
};

inline FoldStops fold_stops_of(const std::uint8_t* p) {
    return {io::mask_of(p, [](io::Bytes16 x) { return io::equal(x, ' ') | io::equal(x, '\t'); }),
            io::mask_of(p, [](io::Bytes16 x) { return io::equal(x, '\r') | io::equal(x, '\n'); })};
}

#if defined(ZET_MASKS32)
// A byte is one of a table's bytes when the entry of its low half is itself;
// the entries of no byte hold 80, which no byte below 80 equals and which the
// shuffle gives as 0 for the bytes from 80 on.
alignas(16) inline constexpr std::uint8_t blank_by_low[16] = {
    ' ', 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, '\t', 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
alignas(16) inline constexpr std::uint8_t cut_by_low[16] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, '\n', 0x80, 0x80, '\r', 0x80, 0x80};

[[gnu::target("avx2")]] inline FoldStops fold_stops_of_avx2(const std::uint8_t* p) {
    using chunk_classes_avx2::table;
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto mask = [&](const std::uint8_t (&bytes)[16]) __attribute__((target("avx2"))) {
        __m256i t = table(bytes);
        auto half = [t](__m256i x) __attribute__((target("avx2"))) {
            return std::uint64_t{static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(t, x), x)))};
        };
        return half(low) | half(high) << 32;
    };
    return {mask(blank_by_low), mask(cut_by_low)};
}

[[gnu::target(ZET_CHUNKS512_TARGET)]] inline FoldStops fold_stops_of_avx512(const std::uint8_t* p) {
    using chunk_classes_avx512::table;
    __m512i x = _mm512_loadu_si512(p);
    auto mask = [x](const std::uint8_t (&bytes)[16]) __attribute__((target(ZET_CHUNKS512_TARGET))) {
        return std::uint64_t{_mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table(bytes), x), x)};
    };
    return {mask(blank_by_low), mask(cut_by_low)};
}
#endif

inline constexpr std::size_t no_place = ~std::size_t{0};

// The masks of a line of plain chunks, chunk k for bytes 64k to 64k + 63.
// The folds below take any such masks by places: a line's own, read here, or
// those that a walk keeps of its chunks (WalkedChunks).
struct PlainLine {
    using Bits = PortableBits;
    static constexpr std::size_t most_chunks = LineCharacters::most_chunks;
    std::size_t size;
    std::uint64_t starts_of[most_chunks];   // bit k: byte k begins a character
    std::uint64_t columns_of[most_chunks];  // a bit per column: a start, and the byte after a wide lead
    FoldStops stops_of[most_chunks];

    std::uint64_t starts(std::size_t k) const { return starts_of[k]; }
    std::uint64_t columns(std::size_t k) const { return columns_of[k]; }
    FoldStops stops(std::size_t k) const { return stops_of[k]; }
    std::uint64_t cuts(std::size_t k) const { return stops_of[k].cuts; }
};

// Reads the line's chunks (and the bytes after it up to `readable`, as
// LineCharacters does); false at the first chunk that is not plain.
template <ChunkReader chunk_of, FoldStops (*stops_of)(const std::uint8_t*)>
inline bool read_plain_line(PlainLine& line, const std::uint8_t* begin, std::size_t size,
                            const std::uint8_t* readable) {
    line.size = size;
    unsigned spill = 0;
    std::uint64_t carry = 0;  // the second column of a wide lead at bit 63
    for (std::size_t k = 0; 64 * k < size; ++k) {
        const std::uint8_t* p = begin + 64 * k;
        std::size_t rest = size - 64 * k;
        std::uint8_t copy[64 + 8];
        if (rest < 64 && !(readable && readable - p >= 64 + 2)) {
            std::memset(copy, 0, sizeof copy);
            std::memcpy(copy, p, rest);
            p = copy;
        }
        ChunkCharacters chunk = chunk_of(p, spill);
        if (!chunk.plain) return false;
        FoldStops stops = stops_of(p);
        std::uint64_t inside = rest < 64 ? (std::uint64_t{1} << rest) - 1 : ~std::uint64_t{0};
        std::uint64_t wide = chunk.wide & inside;
        line.starts_of[k] = chunk.starts & inside;
        line.columns_of[k] = line.starts_of[k] | wide << 1 | carry;
        line.stops_of[k] = {stops.blanks & inside, stops.cuts & inside};
        carry = wide >> 63;
        spill = chunk.spill;
    }
    return true;
}

// The first character of [from, stop) at which the columns counted from
// `from` pass width, or stop; from and stop begin characters.
template <class Line>
inline std::size_t plain_reach(const Line& line, std::size_t from, std::size_t stop, std::size_t width) {
    std::size_t left = width;  // the columns that still fit
    std::uint64_t range = ~std::uint64_t{0} << (from % 64);
    for (std::size_t k = from / 64; 64 * k < stop; ++k, range = ~std::uint64_t{0}) {
        std::uint64_t bits = line.columns(k) & range;
        if (stop - 64 * k < 64) bits &= (std::uint64_t{1} << (stop - 64 * k)) - 1;
        std::size_t count = Line::Bits::count(bits);
        if (count > left) {
            unsigned place = Line::Bits::select(bits, static_cast<unsigned>(left));
            // A bit that begins no character is a wide one's second column.
            return 64 * k + place - (line.starts(k) >> place & 1 ? 0 : 1);
        }
        left -= count;
    }
    return stop;
}

// The bits of [low, high] of chunk k (places of the line).
inline std::uint64_t bits_within(std::size_t k, std::size_t low, std::size_t high) {
    if (low > 64 * k + 63) return 0;
    std::uint64_t bits = ~std::uint64_t{0};
    if (low > 64 * k) bits &= ~std::uint64_t{0} << (low - 64 * k);
    if (high < 64 * k + 63) bits &= ~(~std::uint64_t{1} << (high - 64 * k));
    return bits;
}

struct PlainBreak {
    std::size_t blank;  // the last blank of the window, or no_place
    std::size_t cut;    // the first CR or LF after it in the window, or no_place
};

// The way back from `last` to the byte after `first`, as fold_text_by_columns
// goes it byte by byte.
template <class Line>
inline PlainBreak plain_break(const Line& line, std::size_t first, std::size_t last) {
    PlainBreak found{no_place, no_place};
    for (std::size_t k = last / 64;; --k) {
        std::uint64_t window = bits_within(k, first + 1, last);
        FoldStops stops = line.stops(k);
        std::uint64_t blanks = stops.blanks & window;
        std::uint64_t cuts = stops.cuts & window;
        if (blanks) {
            auto top = static_cast<unsigned>(63 - std::countl_zero(blanks));
            found.blank = 64 * k + top;
            cuts &= ~std::uint64_t{1} << top;
        }
        if (cuts) found.cut = 64 * k + static_cast<unsigned>(std::countr_zero(cuts));
        if (blanks || k == first / 64) return found;
    }
}

#if defined(ZET_MASKS32)
[[gnu::target(ZET_CHUNKS512_TARGET), gnu::flatten]] inline bool read_plain_line_avx512(
    PlainLine& line, const std::uint8_t* begin, std::size_t size, const std::uint8_t* readable) {
    return read_plain_line<characters_of_chunk_avx512, fold_stops_of_avx512>(line, begin, size, readable);
}

[[gnu::target("avx2"), gnu::flatten]] inline bool read_plain_line_avx2(PlainLine& line, const std::uint8_t* begin,
                                                                       std::size_t size,
                                                                       const std::uint8_t* readable) {
    return read_plain_line<characters_of_chunk_avx2, fold_stops_of_avx2>(line, begin, size, readable);
}
#endif

// The form of the vector code is chosen once per line.
inline bool read_plain_line_of_machine(PlainLine& line, const std::uint8_t* begin, std::size_t size,
                                       const std::uint8_t* readable) {
#if defined(ZET_MASKS32)
    if (io::chosen_mask_width == io::MaskWidth::thirty_two)
        return use_chunks512 ? read_plain_line_avx512(line, begin, size, readable)
                             : read_plain_line_avx2(line, begin, size, readable);
#endif
    return read_plain_line<characters_of_chunk, fold_stops_of>(line, begin, size, readable);
}

// fold_text_by_columns on the places [begin, end) of a line of plain chunks,
// text at place 0, whose first character that passes W is at `past`.
template <bool in_walk, class Line>
inline void fold_plain_line(const Line& line, const std::uint8_t* text, std::size_t begin, std::size_t end,
                            std::size_t past, std::size_t width) {
    std::uint8_t* out = io::output_room(2 * (end - begin) + 2);
    while (past != end) {
        std::uint8_t lead = text[past];
        std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : 3;
        PlainBreak found = plain_break(line, begin, past + length - 1);
        if (found.cut != no_place) end = found.cut;
        if (found.blank != no_place) {
            out = write_piece<in_walk>(out, text + begin, text + found.blank);
            begin = found.blank + 1;
        } else if (end <= past) {
            break;
        } else {
            out = write_piece<in_walk>(out, text + begin, text + past);
            begin = past;
        }
        past = end - begin <= width ? end : plain_reach(line, begin, end, width);
    }
    // The first CR or LF left ends the last piece.
    std::size_t last = end;
    for (std::size_t k = begin / 64; 64 * k < end; ++k)
        if (std::uint64_t cuts = line.cuts(k) & bits_within(k, begin, end - 1)) {
            last = 64 * k + static_cast<unsigned>(std::countr_zero(cuts));
            break;
        }
    io::output.pos = write_piece<in_walk>(out, text + begin, text + last);
}

// The masks that a walk keeps of its last chunks, chunk k for the bytes 64k
// to 64k + 63 from its start, for the lines of plain chunks: their starts and
// columns as it reads them, their blanks and line ends when a fold asks.
// BitOps counts and selects their bits.
template <ChunkReader chunk_of, FoldStops (*stops_of)(const std::uint8_t*), class BitOps = PortableBits>
struct WalkedChunks {
    using Bits = BitOps;
    // More than the chunks of the longest line the walk takes.
    static constexpr std::size_t kept = 32;
    static_assert(kept * 64 >= longest_part + 2 * 64);
    const std::uint8_t* from;
    std::uint64_t starts_of[kept] = {};
    std::uint64_t columns_of[kept] = {};
    unsigned spill = 0;
    std::uint64_t carry = 0;  // the second column of a wide lead at bit 63
    bool walked_before = false;
    // The last chunk that is not plain, plus one; 0 before any.
    std::size_t odd_end = 0;

    // The chunks before this one have their masks; those from it on that
    // are not read are ASCII ones that no character ends in.
    std::size_t read_end = 0;

    explicit WalkedChunks(const std::uint8_t* walk_from) : from(walk_from) {}

    // Chunk k, the next, whose bytes from 128 on are high. ASCII text costs
    // no more than this test: its masks are written when a fold asks.
    void read(std::size_t k, std::uint64_t high) {
        if (high == 0 && spill == 0) {
            walked_before = false;
            return;
        }
        fill_to(k);
        ChunkCharacters chunk = high ? chunk_of(from + 64 * k, spill)
                                     : ChunkCharacters{~std::uint64_t{0}, 0, 0, false};
        // Where a chunk is walked character by character, the walk says
        // where the next chunk's first character begins, not its masks.
        if (walked_before && spill) chunk.plain = false;
        walked_before = !chunk.plain;
        if (!chunk.plain) odd_end = k + 1;
        starts_of[k % kept] = chunk.starts;
        columns_of[k % kept] = chunk.starts | chunk.wide << 1 | carry;
        carry = chunk.wide >> 63;
        spill = chunk.spill;
        read_end = k + 1;
    }
    // The masks of the ASCII chunks before chunk k that were not read.
    void fill_to(std::size_t k) {
        std::size_t j = read_end + kept < k ? k - kept : read_end;
        for (; j < k; ++j) starts_of[j % kept] = columns_of[j % kept] = ~std::uint64_t{0};
        read_end = k;
    }
    // Whether the chunks from the one of place `first` on are all plain.
    bool plain_from(std::size_t first) const { return odd_end <= first / 64; }

    std::uint64_t starts(std::size_t k) const { return starts_of[k % kept]; }
    std::uint64_t columns(std::size_t k) const { return columns_of[k % kept]; }
    // The way back and the search for the last piece's end mostly ask for
    // the same chunk: its stops are kept.
    FoldStops stops(std::size_t k) const {
        if (k != stops_chunk) {
            stops_chunk = k;
            last_stops = stops_of(from + 64 * k);
        }
        return last_stops;
    }
    std::uint64_t cuts(std::size_t k) const { return stops(k).cuts; }

    mutable std::size_t stops_chunk = ~std::size_t{0};
    mutable FoldStops last_stops{};
};

// The text of a line, up to its first NUL. The rules of the byte form with
// columns for bytes: the break is the last blank (one that no mark follows)
// among the characters after the first that start at column W of the piece or
// before, and a CR or LF met on the way back to it ends the line there.
// in_walk: a walk's line, whose chunks the output already holds from
// output.pos on and which may be read and written 63 bytes beyond.
template <bool in_walk = false>
inline void fold_text_by_columns(std::span<const std::uint8_t> text, std::size_t width,
                                 const std::uint8_t* readable) {
    const std::uint8_t* begin = text.data();
    const std::uint8_t* end = begin + text.size();
    // In the word form the masks of blanks cost more than the walk back.
    if constexpr (vector_masks) {
        PlainLine plain;
        if (read_plain_line_of_machine(plain, begin, text.size(), readable)) {
            std::size_t past = plain_reach(plain, 0, text.size(), width);
            if (past == text.size()) keep_line<in_walk>(begin, text.size());
            else fold_plain_line<in_walk>(plain, begin, 0, text.size(), past, width);
            return;
        }
    }
    LineCharacters characters(begin, end, readable);
    const std::uint8_t* past = first_past_columns(characters, begin, end, width);
    if (past == end) {
        keep_line<in_walk>(begin, text.size());
        return;
    }
    // Every piece ends before a byte it drops or holds characters of W
    // columns, W >= 11, of a byte or more each: at most twice the line and
    // one CR LF more.
    std::uint8_t* out = io::output_room(2 * text.size() + 2);
    while (past != end) {
        // The characters that start within W columns end where the one that
        // passes W ends.
        Unit passing = unit_at(past, end);
        const std::uint8_t* blank = nullptr;
        for (const std::uint8_t* at = past + passing.length - 1; at > begin; --at) {
            if (is_blank(*at)) {
                if (!mark_at(at + 1, end)) {
                    blank = at;
                    break;
                }
            } else if (is_cut(*at)) {
                end = at;
            }
        }
        if (blank) {
            out = write_piece<in_walk>(out, begin, blank);
            begin = blank + 1;
        } else if (end <= past) {
            break;  // a CR or LF met on the way back made the piece fit
        } else {
            // The whole characters, marks with them, that fit in W columns.
            out = write_piece<in_walk>(out, begin, past);
            begin = past;
        }
        // Columns are never more than bytes.
        past = static_cast<std::size_t>(end - begin) <= width ? end
                                                             : first_past_columns(characters, begin, end, width);
    }
    // The line's only LF is its last byte.
    const std::uint8_t* last = find(begin, end, '\r');
    if (last == end && end > begin && end[-1] == '\n') --last;
    io::output.pos = write_piece<in_walk>(out, begin, last);
}

}  // namespace zet::filters::fold_columns
