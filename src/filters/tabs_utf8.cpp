#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "filters/chunk_characters.h"
#include "filters/columns_utf8.h"
#include "filters/lines.h"
#include "filters/tab_lines.h"
#include "filters/tabs.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// One line as expand_line takes it, whose column at a tab is the columns of
// what the line wrote before it: those at the last tab and the columns of the
// characters since, counted in the line read by chunks where the masks are
// vector compares, else in what was written one character at a time.
void expand_utf8_line(std::span<const std::uint8_t> line, std::size_t width) {
    LineCharacters characters;  // read at the first tab
    bool read = false;
    std::size_t counted = 0;  // the columns before this byte of the line are known
    expand_line_by(line, width, [&](std::size_t tab, const std::uint8_t* from_out,
                                    const std::uint8_t* out) {
        std::size_t columns;
        if constexpr (vector_masks) {
            if (!read) characters.read(line.data(), line.data() + line.size());
            read = true;
            columns = columns_between(characters, &line[counted], &line[tab]);
        } else {
            columns = columns_of_text(from_out, out);
        }
        counted = tab + 1;
        return columns;
    });
}

// Whether tabs -u counts the columns of every chunk that holds a byte from
// 128 on (see CharacterColumns::plain_chunk).
template <class Masks>
inline constexpr bool counts_every_chunk =
#if defined(ZET_MASKS32)
    std::is_same_v<Masks, CompressMasks>;
#else
    false;
#endif

// How TabLines counts the columns of tabs -u. The line's output place
// (TabLine::out) goes on by the bytes that the characters before a tab take
// more than their columns, so that the column at each tab is again how far
// its output lies from there. Those bytes are counted only before a tab that
// a byte from 128 on precedes since the last tab or the line's start: the
// characters of other chunks and lines are never looked at.
struct CharacterColumns {
    static constexpr bool by_characters = true;
    // The bytes before it are counted: from it on, one column each.
    const std::uint8_t* counted_to;
    // Whether a byte from 128 on lies between counted_to and the chunk.
    bool high_before = false;

    explicit CharacterColumns(const std::uint8_t* in) : counted_to(in) {}

    static const std::uint8_t* part_end(const std::uint8_t* line_in, const std::uint8_t* end) {
        return utf8_part_end(line_in, end);
    }

    void begin_line(const std::uint8_t* at) {
        counted_to = at;
        high_before = false;
    }

    // The chunks' characters in the form of the vector code that Masks is.
    template <class Masks>
    static constexpr ChunkReader chunk_reader() {
#if defined(ZET_MASKS32)
        if constexpr (std::is_same_v<Masks, io::Masks32>) return characters_of_chunk_avx2;
        if constexpr (std::is_same_v<Masks, CompressMasks>) return characters_of_chunk_avx512;
#endif
        return characters_of_chunk;
    }

    // Counts the bytes up to `to`, whose output is at to_out, and places
    // line.out within a width before it; gives the bytes from `to` on that
    // end the last character before it.
    template <class Masks>
    unsigned count_to(const std::uint8_t* to, std::uint8_t* to_out, TabLine& line,
                      std::size_t width) {
        SpanColumns span = columns_of_span<chunk_reader<Masks>()>(counted_to, to);
        std::ptrdiff_t column = (to_out - line.out) - (to - counted_to) +
                                static_cast<std::ptrdiff_t>(span.columns);
        column %= static_cast<std::ptrdiff_t>(width);
        if (column < 0) column += static_cast<std::ptrdiff_t>(width);
        line.out = to_out - column;
        return span.spill;
    }

    // The bytes from `chunk` on that end a character begun before it, which
    // begins after counted_to: the last byte before it that is no
    // continuation byte, when it leads a valid sequence over chunk.
    unsigned spill_into(const std::uint8_t* chunk) const {
        for (const std::uint8_t* p = chunk - 1; p >= counted_to && p >= chunk - 3; --p) {
            if ((*p & 0xc0) == 0x80) continue;
            std::size_t length = io::sequence_length(p, p + 4);
            return p + length > chunk ? static_cast<unsigned>(p + length - chunk) : 0;
        }
        return 0;
    }

    // A tab at byte `tab` of the chunk at `chunk`, whose bytes from 128 on
    // are the bits of high, and its output at tab_out.
    template <class Masks>
    void at_tab(const std::uint8_t* tab, std::uint8_t* tab_out, const std::uint8_t* chunk,
                std::uint64_t high, TabLine& line, std::size_t width) {
        auto k = static_cast<unsigned>(tab - chunk);
        auto first = static_cast<unsigned>(std::max<std::ptrdiff_t>(counted_to - chunk, 0));
        std::uint64_t before = k == 0 ? 0 : ~std::uint64_t{0} >> (64 - k);
        if (high_before || (high & before) >> first != 0) count_to<Masks>(tab, tab_out, line, width);
        begin_line(tab + 1);
    }

    // The chunk at `chunk` taken whole, and no line begun after its end.
    void chunk_end(const std::uint8_t* chunk, std::uint64_t high) {
        std::ptrdiff_t first = std::max<std::ptrdiff_t>(counted_to - chunk, 0);
        if (first < 64) high_before = high_before || high >> first != 0;
    }

    // plain_tab_chunk by columns where the chunk holds a byte from 128 on or
    // one is left uncounted before it, else by bytes. Counted by columns,
    // the chunk's characters after its last stop are counted too, so that
    // the next chunk need not read them again. With the masks of 16 and 32
    // bytes, whose reading of a chunk costs more, only a chunk where a tab
    // follows such a byte is counted: a tab whose run since the stop before
    // it holds a bit of high is the stop that the carry of high added to
    // that run reaches. With AVX-512 the branch on it cost more than the
    // reading (docs/benchmarks.md).
    template <class Masks>
    std::uint8_t* plain_chunk(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stops,
                              std::uint64_t lfs, std::uint64_t high, TabLine& line,
                              const PlainStops& plain, std::size_t width) {
        if (high == 0 && !high_before) {  // bytes alone, as ASCII text is
            out = plain_tab_chunk<Masks>(in, out, stops, lfs, line, plain, width);
            if (stops != 0) counted_to = in + 64 - std::countl_zero(stops);
            return out;
        }
        // The end of a character counted in the chunk before.
        auto first = static_cast<unsigned>(std::max<std::ptrdiff_t>(counted_to - in, 0));
        if constexpr (!counts_every_chunk<Masks>) {
            std::uint64_t uncounted_high = high & ~std::uint64_t{0} << first;
            std::uint64_t after_high = (~stops + uncounted_high + std::uint64_t{high_before}) & stops & ~lfs;
            if (after_high == 0) {
                // The column at out is to be at least 0, and is so but for
                // the bytes of a character that the chunk before counted.
                if (first != 0) {
                    while (line.out > out) line.out -= width;
                }
                out = plain_tab_chunk<Masks>(in, out, stops, lfs, line, plain, width);
                if (stops == 0) {
                    high_before = high_before || uncounted_high != 0;
                    return out;
                }
                auto last = static_cast<unsigned>(63 - std::countl_zero(stops));
                counted_to = in + last + 1;
                high_before = last < 63 && high >> (last + 1) != 0;
                return out;
            }
        }
        // The bytes before the chunk are counted only where the first stop
        // is a tab; else only how many of its bytes end a character.
        unsigned spill = first;
        if (high_before) {
            if ((stops & -stops & lfs) == 0) spill = count_to<Masks>(in, out, line, width);
            else spill = spill_into(in);
        }
        line.out -= first;  // the column at out counts the character it ends
        // With no stop in the chunk, its columns go on from those at its start.
        std::ptrdiff_t columns_before = stops == 0 ? out - line.out : 0;
        ChunkColumns chunk = columns_of_chunk<chunk_reader<Masks>()>(in, spill);
        // A bit per column; the second of a wide lead at bit 63 is the next chunk's.
        std::uint64_t column_bits = chunk.counted | chunk.wide << 1;
        out = plain_tab_chunk<Masks, true>(in, out, stops, lfs, line, plain, width, column_bits);
        std::uint64_t through_last = stops == 0 ? 0 : ~std::uint64_t{0} >> std::countl_zero(stops);
        auto columns = bits_set<Masks>(column_bits & ~through_last) + static_cast<unsigned>(chunk.wide >> 63);
        counted_to = in + 64 + chunk.spill;
        high_before = false;
        // Beyond out when the next chunk ends a character.
        line.out = out + chunk.spill - columns - columns_before;
        return out;
    }
};

// The whole lines of [from, to) as tabs -u writes them, width at most 16:
// those before the line of the first byte from 128 on as the byte form does,
// which writes them alike at less cost, the rest counted by characters.
long tab_column_lines(const std::uint8_t* from, const std::uint8_t* to, std::size_t width) {
    const std::uint8_t* split = ascii_lines_end(from, to);
    long lines = 0;
    if (split > from) lines = tab_lines<false>(from, split, width);
    if (split < to) lines += tab_lines<false, CharacterColumns>(split, to, width);
    return lines;
}

}  // namespace

void tabs_utf8(std::size_t width) {
    auto never = [](std::span<const std::uint8_t>) { return false; };
    auto line = [width](std::span<const std::uint8_t> line) {
        if (has_byte_from_128(line))
            expand_utf8_line(line, width);
        else
            expand_line(line, width);
    };
    if (width <= widest_fast_tab) {
        if constexpr (vector_masks) {
            // Every whole line of a block but its last few.
            auto whole = [width](const std::uint8_t* from, const std::uint8_t* to) {
                return tab_column_lines(from, to, width);
            };
            each_utf8_line(never, line, whole, every_line);
        } else {
            auto ascii = [width](const std::uint8_t* from, const std::uint8_t* to) {
                return tab_lines<false>(from, to, width);
            };
            each_utf8_line(never, line, ascii);
        }
    } else {
        each_utf8_line(never, line);
    }
}

}  // namespace zet::filters
