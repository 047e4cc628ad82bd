#pragma once
// The fast path of tabs and man for widths up to 16: the whole lines of an
// input block, 64 bytes at a time, written straight into the output block.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "filters/bold_sequence.h"
#include "filters/chunk_characters.h"
#include "filters/lines.h"
#include "filters/overstrike_chunks.h"
#include "io/byte_masks.h"
#include "io/chunk_stops.h"
#include "io/streams.h"

namespace zet::filters {

inline constexpr std::size_t widest_fast_tab = 16;
inline constexpr std::uint8_t sixteen_spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The line being written: where its part began in the input and its column 0
// in the output (for tabs, which goes by the column modulo the width, any
// place in the line's output at a tab stop).
struct TabLine {
    const std::uint8_t* in;
    std::uint8_t* out;
    bool nul_stored = false;  // man: a NUL was stored, where the line's text ends
    long count = 0;           // the lines ended so far
};

// A part of at most 997 bytes whose tabs take 16 bytes each, the bytes of a
// chunk read past its end, and the copies beyond.
inline constexpr std::size_t chunk_copies_beyond = 2 * 64;
inline constexpr std::size_t tab_line_room =
    widest_fast_tab * (longest_part + 64) + chunk_copies_beyond;

// Ends the line whose output reaches to with CR LF, and begins the next at
// next_in; gives where its output begins, after a flush when the room left is
// less than a line's.
template <bool overstrike>
std::uint8_t* end_line(TabLine& line, std::uint8_t* to, const std::uint8_t* next_in) {
    if (overstrike && line.nul_stored) {
        const void* nul = std::memchr(line.out, 0, static_cast<std::size_t>(to - line.out));
        if (nul) to = line.out + (static_cast<const std::uint8_t*>(nul) - line.out);
        line.nul_stored = false;
    }
    to[0] = '\r';
    to[1] = '\n';
    to += 2;
    ++line.count;
    if (io::output.limit - to < static_cast<std::ptrdiff_t>(tab_line_room)) {
        io::output.pos = to;
        to = io::output_room(tab_line_room);
    }
    line.in = next_in;
    line.out = to;
    return to;
}

// A tab's spaces at to, up to the next tab stop; gives their end.
inline std::uint8_t* put_tab(std::uint8_t* to, const TabLine& line, std::size_t width) {
    std::memcpy(to, sixteen_spaces, 16);
    return to + tab_spaces(static_cast<std::size_t>(to - line.out), width);
}

// The output at to of a byte below stop_byte_limit other than a tab that does
// not end the line; gives where the next byte's output goes. A BS backs up, a
// form feed and the CR of CR LF write nothing, any other byte stays.
template <bool overstrike>
std::uint8_t* put_stop(std::uint8_t ch, std::uint8_t* to, TabLine& line) {
    if (ch == '\r') return to;  // the LF, next in the mask, ends the line
    if (overstrike && ch == '\b') return to > line.out ? to - 1 : to;
    if (overstrike && ch == '\f') return to;
    if (overstrike && ch == 0) line.nul_stored = true;
    return to + 1;
}

// The output of the stops of tabs' plain chunks, for a tab (row 0) and an LF
// (row 1): a 16-byte slot, which a tab fills with spaces and an LF with CR LF,
// and the size it keeps, which for a tab d columns past the last tab stop is
// at size[d], d below 80 (the 64 bytes of a chunk and up to 15 columns before
// it). Tables, so that widths that are not a power of two take no division
// and the loop no branch.
struct PlainStops {
    std::uint8_t slot[128 + 16] = {};
    std::uint8_t size[2 * 128];
    explicit PlainStops(std::size_t width) {
        std::memset(slot, ' ', 16);
        slot[128] = '\r';
        slot[129] = '\n';
        for (std::size_t d = 0; d < 128; ++d) {
            size[d] = static_cast<std::uint8_t>(tab_spaces(d, width));
            size[128 + d] = 2;
        }
    }
};

// The set bits of x: one instruction on every CPU with AVX2.
template <class Masks>
unsigned bits_set(std::uint64_t x) {
#if defined(ZET_MASKS32)
    if constexpr (std::is_same_v<Masks, io::Masks32> || std::is_same_v<Masks, CompressMasks>)
        return static_cast<unsigned>(std::popcount(x));
#endif
    return count_bits(x);
}

// tabs' chunk of 64 bytes at in whose only stops are tabs and LFs, none of
// them at a part end, written at out; line is the line at in and goes on as
// the line at the chunk's end. Gives the output's end. Since the column after
// a tab or an LF lies at a tab stop, each tab's spaces follow from how far it
// lies from the stop before it, not from the output, and an LF is a stop of
// two bytes: the loop takes both alike, without a branch on which (a branch
// there missed about once per line).
//
// With by_columns (tabs -u), how far is counted in columns, bit k of columns
// standing for one at byte k (see ChunkColumns), and the caller places the
// line's output after the chunk.
template <class Masks, bool by_columns = false>
[[gnu::always_inline]] inline std::uint8_t* plain_tab_chunk(const std::uint8_t* in,
                                                            std::uint8_t* out,
                                                            std::uint64_t stops, std::uint64_t lfs,
                                                            TabLine& line, const PlainStops& plain,
                                                            std::size_t width,
                                                            std::uint64_t columns = 0) {
    // The output of input byte k lies at out + k + shift.
    std::ptrdiff_t shift = 0;
    // The chunk's byte after the last tab stop; before the chunk at first.
    std::ptrdiff_t after_stop =
        static_cast<std::ptrdiff_t>(tab_spaces(static_cast<std::size_t>(out - line.out), width)) -
        static_cast<std::ptrdiff_t>(width);
    // by_columns: the columns of the chunk before that byte.
    [[maybe_unused]] std::ptrdiff_t columns_after_stop = after_stop;
    Masks::copy_64(out, in);
    while (stops != 0) {
        auto k = static_cast<std::ptrdiff_t>(static_cast<unsigned>(std::countr_zero(stops)));
        auto row = static_cast<std::ptrdiff_t>((lfs >> k) & 1) * 128;
        std::ptrdiff_t at = k + shift;
        std::memcpy(out + at, plain.slot + row, 16);
        std::ptrdiff_t size;
        if constexpr (by_columns) {
            auto before = static_cast<std::ptrdiff_t>(
                bits_set<Masks>(columns & ((std::uint64_t{1} << k) - 1)));
            size = plain.size[row + before - columns_after_stop];
            columns_after_stop = before + 1;
        } else {
            size = plain.size[row + k - after_stop];
        }
        shift += size - 1;
        after_stop = k + 1;
        Masks::copy_64(out + at + size, in + k + 1);
        stops &= stops - 1;
    }
    std::uint8_t* end = out + 64 + shift;
    if (lfs != 0) {
        line.in = in + 64 - std::countl_zero(lfs);
        line.count += std::popcount(lfs);
        // A place in the line's output at a tab stop, which is all that tabs
        // asks of its column 0: the end less the columns past the last stop.
        if constexpr (!by_columns)
            line.out = end - (static_cast<std::ptrdiff_t>(width) - plain.size[64 - after_stop]);
    }
    return end;
}

// The room at the start of a plain chunk: a line that begins in it has a
// line's room.
inline constexpr std::size_t plain_chunk_room = tab_line_room + widest_fast_tab * 64;

#if defined(ZET_MASKS32)
// Whether put_plain_overstrikes may take the chunk whose output goes to out:
// no NUL is stored in the line, and the lines it ends need no flush, as the
// room left after the chunk is a line's still.
inline bool has_plain_room(const TabLine& line, const std::uint8_t* out) {
    return !line.nul_stored &&
           io::output.limit - out >= static_cast<std::ptrdiff_t>(tab_line_room + 2 * 64);
}

// The output at out of the bytes at in that plain_overstrikes took; gives
// where the next byte's output goes. With the compress, the kept bytes are
// packed and then spread out for the CRs (or, when that makes more than 64
// bytes, each line's bytes are packed on their own); with the shuffle they are
// packed, LFs included, and then each LF in turn takes the bytes from it on
// one further for its CR.
template <class Masks>
std::uint8_t* put_plain_overstrikes(TabLine& line, const std::uint8_t* in, std::uint8_t* out,
                                    PlainOverstrikes plain) {
    std::uint64_t keep = plain.keep;
    std::uint8_t* to = out - plain.backs_up_first;
    if constexpr (std::is_same_v<Masks, CompressMasks>) {
        if (std::uint8_t* lines_end = CompressMasks::pack_lines(in, keep, plain.lfs, to)) {
            if (plain.lfs != 0) {
                line.count += std::popcount(plain.lfs);
                auto last = static_cast<unsigned>(63 - std::countl_zero(plain.lfs));
                std::uint64_t after = last == 63 ? 0 : keep >> (last + 1);
                line.in = in + last + 1;
                line.out = lines_end - std::popcount(after);
            }
            return lines_end;
        }
        for (std::uint64_t lfs = plain.lfs; lfs != 0; lfs &= lfs - 1) {
            auto lf = static_cast<unsigned>(std::countr_zero(lfs));
            std::uint64_t before = keep & ((std::uint64_t{1} << lf) - 1);
            to = CompressMasks::pack(in, before, to);
            keep &= ~before & ~(std::uint64_t{1} << lf);
            to[0] = '\r';
            to[1] = '\n';
            to += 2;
            ++line.count;
            line.in = in + lf + 1;
            line.out = to;
        }
        return CompressMasks::pack(in, keep, to);
    } else {
        std::uint8_t* packed_end = shuffle_kept(in, keep, to);
        for (std::uint64_t lfs = plain.lfs; lfs != 0; lfs &= lfs - 1) {
            auto lf = static_cast<unsigned>(std::countr_zero(lfs));
            std::uint8_t* at = to + std::popcount(keep & ((std::uint64_t{1} << lf) - 1));
            std::uint8_t rest[64];  // through registers: a call of memmove costs more
            std::memcpy(rest, at, 64);
            std::memcpy(at + 1, rest, 64);
            at[0] = '\r';
            ++to;
            ++packed_end;
            ++line.count;
            line.in = in + lf + 1;
            line.out = at + 2;
        }
        return packed_end;
    }
}
#endif

// Writes the lines of [in, end) as tabs (overstrike false) or man (true) does,
// with width at most 16, and gives their number (the parts of a long line
// count one each). in and end are where read_line would begin a line: after an
// LF or after 997 bytes of a longer line. 64 bytes beyond end can be read.
//
// The 64 bytes from in are copied to out as they stand, and a mask marks the
// bytes below stop_byte_limit. At each of them, in order, the output goes its
// own way, and the rest of the 64 bytes, up to the next stop at least, is
// copied again behind it: a byte that a BS backs over is overwritten so, and
// the last byte stored at a position wins. Flushes come only between lines, so
// that a BS never backs into bytes already written. Performance-critical
// (docs/benchmarks.md): no search for the LF, no dependence of one stop's load
// on the last, and the stops found with a mask rather than a branch each.
//
// Columns says how the columns before a tab are counted: ByteColumns, one per
// byte, or the characters of tabs -u (tabs_utf8.cpp), which is also asked
// where a part of a long line ends, and told of each line, chunk and tab. For
// man -u (man_utf8.cpp) it also takes the chunks of plain overstrikes itself,
// plain_chunk, gives the output of a tab, put_tab, and says whether a BS
// leaves the line as the cells of man -u would, backs_alike. At the first
// line where one does not, run stops: it leaves that line unwritten and tells
// stop_before(line start).
struct ByteColumns {
    static constexpr bool by_characters = false;
    explicit ByteColumns(const std::uint8_t*) {}
};

template <bool overstrike, class Columns = ByteColumns>
struct TabLines {
    template <class Masks>
    static long run(const std::uint8_t* in, const std::uint8_t* end, std::size_t width);
};

template <bool overstrike, class Columns>
template <class Masks>
long TabLines<overstrike, Columns>::run(const std::uint8_t* in, const std::uint8_t* end,
                                        std::size_t width) {
    constexpr bool by_characters = Columns::by_characters;
    constexpr bool whole_characters = overstrike && by_characters;
    std::uint8_t* out = io::output_room(tab_line_room);
    TabLine line{in, out};
    // The output of the byte at part_end when no byte below stop_byte_limit
    // lies between it and in, the bytes at out.
    auto out_at = [&](const std::uint8_t* part_end) { return out + (part_end - in); };
    [[maybe_unused]] PlainStops plain(overstrike ? 1 : width);
    // man: chunks are tested for plain overstrikes from the first BS on, so
    // that text without them pays nothing for the test.
    [[maybe_unused]] bool seen_backspace = false;
    [[maybe_unused]] Columns columns(in);
    [[maybe_unused]] bool unlike = false;  // a BS that columns does not take

    while (in < end) {
        const std::uint8_t* part_end = line.in + longest_part;
        if constexpr (by_characters) {
            if (in + 64 > part_end) part_end = columns.part_end(line.in, end);
        }
        if (in >= part_end) {  // a longer line: its first part ends before in
            out = end_line<overstrike>(line, out_at(part_end), part_end);
            in = part_end;
            if constexpr (by_characters) columns.begin_line(in);
            continue;
        }
        // TAB, BS, FF, LF, CR, Ctrl-Z, NUL and a few that pass as they are.
        std::uint64_t stops = Masks::below(in, stop_byte_limit);
        [[maybe_unused]] std::uint64_t high = 0;
        // tabs -u: the bytes from 128 on (man -u's columns do not take them).
        if constexpr (by_characters && !overstrike) high = Masks::from_128(in);
        if constexpr (!overstrike && Masks::in_vectors) {
            if (in + 64 <= end && in + 64 <= part_end &&
                io::output.limit - out >= static_cast<std::ptrdiff_t>(plain_chunk_room)) {
                std::uint64_t lfs = Masks::equal_to(in, '\n');
                if (stops == (Masks::equal_to(in, '\t') | lfs)) {
                    if constexpr (by_characters)
                        out = columns.template plain_chunk<Masks>(in, out, stops, lfs, high, line,
                                                                  plain, width);
                    else
                        out = plain_tab_chunk<Masks>(in, out, stops, lfs, line, plain, width);
                    in += 64;
                    continue;
                }
            }
        }
        if (in + 64 > end) stops &= ~std::uint64_t{0} >> (in + 64 - end);
#if defined(ZET_MASKS32)
        if constexpr (overstrike && takes_plain_chunks<Masks>) {
            if (seen_backspace && stops != 0 && in + 64 <= std::min(end, part_end) &&
                has_plain_room(line, out)) {
                if constexpr (whole_characters) {
                    io::ChunkPlace taken =
                        columns.template plain_chunk<Masks>(in, out, stops, line, width);
                    if (taken.in) {
                        in = taken.in;
                        out = taken.out;
                        continue;
                    }
                } else {
                    PlainOverstrikes plain = plain_overstrikes<Masks>(in, stops, out > line.out);
                    if (plain.length != 0) {
                        out = put_plain_overstrikes<Masks>(line, in, out, plain);
                        in += plain.length;
                        continue;
                    }
                }
                // A tab or form feed first takes its own way, so that the
                // bytes after it may be plain again.
                if (*in == '\t' || *in == '\f') {
                    if (*in == '\t') {
                        if constexpr (whole_characters)
                            out = columns.template put_tab<Masks>(in, out, line, width);
                        else
                            out = put_tab(out, line, width);
                    }
                    ++in;
                    continue;
                }
            }
        }
#endif
        auto at_stop = [&](const std::uint8_t* at, std::uint8_t* to) -> io::AfterStop {
            if (at >= part_end) {  // no stop since part_end: its output is behind to
                std::uint8_t* next = end_line<overstrike>(line, to - (at - part_end), part_end);
                if constexpr (by_characters) columns.begin_line(part_end);
                return {part_end, next, true};
            }
            std::uint8_t ch = *at;
            // BS, most of the stops of man pages, tested first.
            if (overstrike && ch == '\b') {
                seen_backspace = true;
                // A bold sequence before the BS lies in the line's part and
                // was copied whole.
                std::size_t reach = backspace_reach(at, line.in, part_end);
                if constexpr (whole_characters) {
                    if (!columns.backs_alike(at, to, line, reach)) {
                        unlike = true;
                        return {at, to, true};
                    }
                }
                return {at + 1, reach == 1 ? put_stop<overstrike>(ch, to, line) : to - reach};
            }
            if (ch == '\t') {
                if constexpr (whole_characters) {
                    return {at + 1, columns.template put_tab<Masks>(at, to, line, width)};
                } else {
                    if constexpr (by_characters) columns.template at_tab<Masks>(at, to, in, high, line, width);
                    return {at + 1, put_tab(to, line, width)};
                }
            }
            if (ch == '\n') {
                to = end_line<overstrike>(line, to, at + 1);
                part_end = line.in + longest_part;
                if constexpr (by_characters) columns.begin_line(at + 1);
                return {at + 1, to};
            }
            if ((ch == '\r' && at[1] != '\n') || ch == ctrl_z) {
                // The text ends; the rest of the part up to its LF is dropped.
                if constexpr (by_characters) {
                    const std::uint8_t* part = columns.part_end(line.in, end);
                    const std::uint8_t* lf = find(at + 1, std::min(part, end), '\n');
                    to = end_line<overstrike>(line, to, lf < part ? lf + 1 : part);
                    columns.begin_line(line.in);
                    return {line.in, to, true};
                }
                const std::uint8_t* lf = find(at + 1, std::min(part_end, end), '\n');
                to = end_line<overstrike>(line, to, lf < part_end ? lf + 1 : part_end);
                return {line.in, to, true};
            }
            return {at + 1, put_stop<overstrike>(ch, to, line)};
        };
        auto after = io::copy_around_stops({in, out}, stops, at_stop);
        if constexpr (whole_characters) {
            if (unlike) {  // the line is left unwritten
                io::output.pos = line.out;
                columns.stop_before(line.in);
                return line.count;
            }
        }
        if constexpr (by_characters) {
            if (after.in >= in + 64) columns.chunk_end(in, high);
        }
        in = after.in;
        out = after.out;
    }
    out = out_at(end);
    // end is 997 bytes into a long line: its part ends there.
    if (line.in < end) out = end_line<overstrike>(line, out, end);
    io::output.pos = out;
    return line.count;
}

#if defined(ZET_MASKS32)
// TabLines::run<CompressMasks> with all it calls inline, built for AVX-512.
template <bool overstrike, class Columns>
[[gnu::target(ZET_COMPRESS_TARGET), gnu::flatten]] inline long run_with_compress(
    const std::uint8_t* in, const std::uint8_t* end, std::size_t width) {
    return TabLines<overstrike, Columns>::template run<CompressMasks>(in, end, width);
}
#endif

// TabLines with the widest masks of the CPU (man, and tabs -u by characters:
// its compress, where it has it).
template <bool overstrike, class Columns = ByteColumns>
long tab_lines(const std::uint8_t* in, const std::uint8_t* end, std::size_t width) {
#if defined(ZET_MASKS32)
    if ((overstrike || Columns::by_characters) && use_compress &&
        io::chosen_mask_width == io::MaskWidth::thirty_two)
        return run_with_compress<overstrike, Columns>(in, end, width);
#endif
    return io::run_with_widest_masks<TabLines<overstrike, Columns>>(in, end, width);
}

// Gives the whole lines of each input block to tab_lines and every other line
// to handle(line), as each_line does.
template <bool overstrike, class Handle>
void each_block_of_tab_lines(std::size_t width, Handle&& handle) {
    RunLineBuffer buffer{};  // zeroed: copy_run reads beyond the bytes read
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        const std::uint8_t* from = block.data();
        const std::uint8_t* end = from + block.size();
        long lines = 0;
        if (block.size() > 64) {
            // Up to the last start of a line or a part that leaves 64 bytes to
            // read beyond it. A long line without LF is taken here in parts,
            // not a part per block, which made one long line far slower than
            // the same bytes in short lines (docs/benchmarks.md).
            const std::uint8_t* limit = end - 64;
            const std::uint8_t* line_start = after_last_lf(from, limit);
            std::size_t parts = static_cast<std::size_t>(limit - line_start) / longest_part;
            const std::uint8_t* last = line_start + parts * longest_part;
            if (last > from) {
                lines = tab_lines<overstrike>(from, last, width);
                io::consume(static_cast<std::size_t>(last - from));
            }
        }
        io::progress_ticks(lines + 1);
        std::size_t size = io::read_line(buffer.data(), line_limit);
        handle(std::span<const std::uint8_t>{buffer.data(), size});
    }
}


// One line of tabs as read_line gives it (the byte after it below 27, 8 more
// readable), written with its CR LF. columns_since(i, from_out, out) gives the
// columns of what the line wrote from from_out up to out, byte i of the line
// being the next to read: the column at a tab is those at the last tab's end
// and these.
template <class ColumnsSince>
void expand_line_by(std::span<const std::uint8_t> line, std::size_t width,
                    ColumnsSince&& columns_since) {
    std::size_t length = line.size();
    // Room for the line when each byte takes at most 16 bytes there; a
    // wider tab goes through put_repeated and takes new room.
    std::uint8_t* out = io::output_room(length * 16 + 2);
    std::uint8_t* known_out = out;  // the column here is known_columns
    std::size_t known_columns = 0;
    for (std::size_t i = 0; i < length;) {
        std::size_t run = copy_run(&line[i], out);
        out += run;
        i += run;
        if (i == length) break;
        std::uint8_t ch = line[i++];
        if (is_end_byte(ch)) break;
        if (ch != '\t') {
            *out++ = ch;
            continue;
        }
        std::size_t col = known_columns + columns_since(i - 1, known_out, out);
        std::size_t spaces = tab_spaces(col, width);
        if (spaces <= 16) {
            std::memcpy(out, sixteen_spaces, 16);
            out += spaces;
        } else {
            io::output.pos = out;
            io::put_repeated(static_cast<long>(spaces), ' ');
            out = io::output_room((length - i) * 16 + 2);
        }
        known_out = out;
        known_columns = col + spaces;
    }
    *out++ = '\r';
    *out++ = '\n';
    io::output.pos = out;
}

}  // namespace zet::filters
