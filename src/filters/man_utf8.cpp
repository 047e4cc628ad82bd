#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <type_traits>

#include "filters/chunk_characters.h"
#include "filters/columns_utf8.h"
#include "filters/lines.h"
#include "filters/man.h"
#include "filters/tab_lines.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// One position of the line being built: a character (its bytes in the line
// read), a byte, or a space of a tab, and the column where it begins.
struct Cell {
    const std::uint8_t* bytes;
    std::uint8_t length;
    std::uint8_t columns;
    bool mark;
    std::size_t column;
};

const std::uint8_t space = ' ';

// The cells of a line in a window that slides as the byte form's does: a BS
// backs over one cell and the marks before it, and the marks of a line are
// fewer than its bytes, so a cell more than `kept` behind the cursor can no
// longer change and is written out.
constexpr std::size_t window_cells = 8192, kept = 2048;

struct CellLine {
    std::array<Cell, window_cells> cells;
    std::size_t base = 0;           // the cell held in cells[0]
    std::size_t base_column = 0;    // the column where it begins
    std::size_t cursor = 0;
    bool ended = false;             // a NUL written out by a slide ended the line

    std::size_t column() const {
        if (cursor == base) return base_column;
        const Cell& before = cells[cursor - 1 - base];
        return before.column + before.columns;
    }

    // Writes the cells before `to`, up to a NUL; false when there was one.
    // A cell holds at most 4 bytes: they are copied 4 at a time.
    bool write_cells(std::size_t to) {
        std::uint8_t* out = io::output_room(4 * (to - base) + 4);
        bool whole = true;
        for (std::size_t i = base; i < to; ++i) {
            const Cell& cell = cells[i - base];
            if (cell.length == 1) {
                if (cell.bytes[0] == 0) {
                    whole = false;
                    break;
                }
                *out++ = cell.bytes[0];
                continue;
            }
            std::memcpy(out, cell.bytes, 4);
            out += cell.length;
        }
        io::output.pos = out;
        return whole;
    }

    void store(const std::uint8_t* bytes, std::size_t length, unsigned columns, bool mark) {
        if (cursor - base == window_cells) slide();
        if (ended) return;
        cells[cursor - base] = {bytes, static_cast<std::uint8_t>(length),
                                static_cast<std::uint8_t>(columns), mark, column()};
        ++cursor;
    }

    void slide() {
        std::size_t settled = cursor - base - kept;
        if (!write_cells(base + settled)) {
            ended = true;
            return;
        }
        base_column = cells[settled].column;
        std::copy(cells.begin() + static_cast<std::ptrdiff_t>(settled),
                  cells.begin() + static_cast<std::ptrdiff_t>(cursor - base), cells.begin());
        base += settled;
    }

    void back_up() {
        if (cursor == 0 || cursor == base) return;
        do --cursor;
        while (cursor > base && cells[cursor - base].mark);
    }
};

// The usual line of a page, written straight out: while every BS backs over
// the last character written, one without marks, and a character then takes
// its place, the cursor is at the end of the line or on that last character,
// and the cells are the bytes written. False, with nothing written, at a line
// that leaves it (two BS in a row, a BS over marks or at the start, a mark
// stored after a BS, a NUL): the cells of overstrike_utf8_line take it.
bool overstrike_usual_line(std::span<const std::uint8_t> line, std::size_t width) {
    if (width > widest_fast_tab) return false;
    const std::uint8_t* p = line.data();
    const std::uint8_t* end = p + line.size();
    std::uint8_t* const start = io::output_room(line.size() * widest_fast_tab + 2);
    std::uint8_t* out = start;
    std::uint8_t* last = nullptr;  // the last character written, when it has no marks
    unsigned last_columns = 0;
    std::size_t col = 0;           // of the cursor
    bool backed = false;           // the cursor is on the last character
    while (p < end) {
        std::uint8_t ch = *p;
        if (ch >= 128) {
            Unit unit = unit_at(p, end);
            if (unit.kind == io::ScreenClass::mark) {
                if (backed || !last) return false;
                last = nullptr;
            } else {
                if (backed) out = last, col -= last_columns;
                last = out;
                last_columns = columns_of(unit.kind);
                col += last_columns;
            }
            std::memcpy(out, p, 4);
            out += unit.length;
            p += unit.length;
            backed = false;
            continue;
        }
        ++p;
        if (is_end_byte(ch)) break;
        if (ch == '\b') {
            if (backed || !last) return false;
            backed = true;
        } else if (ch == '\t') {
            if (backed) out = last, col -= last_columns;
            std::size_t spaces = tab_spaces(col, width);
            std::memcpy(out, sixteen_spaces, 16);
            out += spaces;
            col += spaces;
            last = out - 1;
            last_columns = 1;
            backed = false;
        } else if (ch == 0) {
            return false;
        } else if (ch != '\f') {
            if (backed) out = last, col -= last_columns;
            last = out;
            last_columns = 1;
            *out++ = ch;
            ++col;
            backed = false;
        }
    }
    if (backed) out = last;  // what stands before the cursor
    *out++ = '\r';
    *out++ = '\n';
    io::output.pos = out;
    return true;
}

void overstrike_utf8_line(std::span<const std::uint8_t> line, std::size_t width) {
    static CellLine built;
    built.base = built.base_column = built.cursor = 0;
    built.ended = false;
    const std::uint8_t* p = line.data();
    const std::uint8_t* end = p + line.size();
    while (p < end && !built.ended) {
        std::uint8_t ch = *p;
        if (ch >= 128) {
            Unit unit = unit_at(p, end);
            built.store(p, unit.length, columns_of(unit.kind), unit.kind == io::ScreenClass::mark);
            p += unit.length;
            continue;
        }
        ++p;
        if (is_end_byte(ch)) break;
        if (ch == '\b') {
            built.back_up();
        } else if (ch == '\t') {
            for (std::size_t n = tab_spaces(built.column(), width); n > 0 && !built.ended; --n)
                built.store(&space, 1, 1, false);
        } else if (ch != '\f') {
            built.store(p - 1, 1, 1, false);
        }
    }
    if (!built.ended) built.write_cells(built.cursor);
    io::put_text("\r\n");
}

// The screen class of the valid sequence of length bytes at p: Latin, Greek
// and Cyrillic letters (leads C3-CB, CE-D1) and the CJK ideographs
// U+4E00-9FFF without a lookup.
io::ScreenClass class_of_sequence(const std::uint8_t* p, std::size_t length) {
    std::uint8_t lead = p[0];
    if (length == 3 && lead >= 0xe4 && lead <= 0xe9 && (lead != 0xe4 || p[1] >= 0xb8))
        return io::ScreenClass::wide;
    if (length == 2 && ((lead >= 0xc3 && lead <= 0xcb) || (lead >= 0xce && lead <= 0xd1)))
        return io::ScreenClass::narrow;
    return io::screen_class(io::decode_sequence(p, length));
}

// Whether the 3 bytes at p are one of the characters of two columns that
// chunk_characters.h counts without a lookup: a lead E3-E9 and two
// continuation bytes, less the exceptions it names there.
bool plain_wide_at(const std::uint8_t* p) {
    std::uint8_t lead = p[0], s = p[1], t = p[2];
    if (lead < 0xe3 || lead > 0xe9 || (s & 0xc0) != 0x80 || (t & 0xc0) != 0x80) return false;
    if (lead == 0xe4) return s != 0xb7;
    if (lead != 0xe3) return true;
    bool odd = (s >= 0x84 && s <= 0x89 && s != 0x85) ||
               (s == 0x80 && ((t >= 0xaa && t <= 0xad) || t == 0xbf)) || (s == 0x81 && t == 0x80) ||
               (s == 0x82 && t >= 0x97 && t <= 0x9a);
    return !odd;
}

// The bytes beyond their columns of the characters that the bytes [p, to)
// of a line leave, in the lines that OverstrikeColumns takes: those of each
// character from 128 on, but for the first copy of a bold one, which its BS
// takes back. ASCII 8 bytes at a time: the bytes since a tab are few. Reads 8
// bytes from p.
std::size_t bytes_beyond_columns(const std::uint8_t* p, const std::uint8_t* to) {
    std::size_t beyond = 0;
    while (p < to) {
        std::uint64_t high = io::load_word(p) & io::words::highs;
        if (to - p < 8) high &= (std::uint64_t{1} << (8 * (to - p))) - 1;
        if (high == 0) {
            p += 8;
            continue;
        }
        p += std::countr_zero(high) / 8;
        if (to - p >= 3 && plain_wide_at(p)) {
            p += 3;
            beyond += p == to || *p != '\b';
            continue;
        }
        std::size_t length = io::sequence_length(p, to);
        if (length == 0) {  // a byte that begins no valid sequence: one column
            ++p;
            continue;
        }
        const std::uint8_t* next = p + length;
        if (next == to || *next != '\b')
            beyond += length - columns_of(class_of_sequence(p, length));
        p = next;
    }
    return beyond;
}

#if defined(ZET_MASKS32)
// Whether no BS of the chunk at in (bits of backspaces) stands just after
// another BS, an LF or a tab (bits of after_none), nor, at the chunk's start,
// where the last byte output is not the one before it (column_above_0 says
// whether the line has output before the chunk).
inline bool backspaces_apart(const std::uint8_t* in, std::uint64_t backspaces,
                             std::uint64_t after_none, bool column_above_0) {
    if ((backspaces & 1) != 0 &&
        (!column_above_0 || in[-1] >= 0x80 || in[-1] == '\b' || in[-1] == '\f'))
        return false;
    return (backspaces & (backspaces | after_none) << 1) == 0;
}

// What whole_character_chunk finds in a chunk, bit k for byte k.
struct WholeCharacterChunk {
    unsigned length = 0;          // the bytes taken from the chunk's start; 0 for none
    bool backs_up_first = false;  // a BS at the start backs over the last byte output
    bool columns_plain = false;   // every byte from 128 on in them is plain, see below
    std::uint64_t keep = 0;       // the bytes kept among them
    std::uint64_t lfs = 0, tabs = 0;
    std::uint64_t leads = 0;      // the leads of plain characters
};

// man -u's chunk of 64 bytes at in, up to its first stop other than BS, LF
// and TAB, when each BS among them backs over the whole character just
// before it, which is no mark: an ASCII byte, or one of the plain characters
// of chunk_characters.h, two bytes of one column or three of two. The line's
// cells then take the character after the BS in its place, whatever it is,
// as when that character and the BS are dropped. No BS stands next to
// another BS, just after an LF or a tab or, at the chunk's start, where the
// byte before it is not such a byte (column_above_0 says whether the line
// has output before the chunk). When the last character of the chunk is
// followed by a BS, the chunk ends before that character, so that its BS
// finds it whole in the next one.
//
// The columns are plain when every byte from 128 on is a continuation byte
// at the chunk's start or a byte of a plain character of chunk_characters.h
// that is none of its exceptions: each of those is one byte beyond its
// columns, and the column of a place is the bytes output less the leads.
// Reads 4 bytes after the chunk.
template <class Masks>
[[gnu::target("avx2")]] inline WholeCharacterChunk whole_character_chunk(const std::uint8_t* in,
                                                                         std::uint64_t stops,
                                                                         bool column_above_0) {
    std::uint64_t backspaces = Masks::equal_to(in, '\b');
    std::uint64_t lfs = Masks::equal_to(in, '\n');
    std::uint64_t tabs = Masks::equal_to(in, '\t');
    std::uint64_t others = stops & ~(backspaces | lfs | tabs);
    unsigned length = others == 0 ? 64 : static_cast<unsigned>(std::countr_zero(others));
    if (length == 0) return {};
    std::uint64_t from_128 = Masks::from_128(in);
    {
        // Each BS after an ASCII byte, and no tab or no byte from 128 on: no
        // column is counted, or each byte is one, and no character ends
        // after the chunk that a BS after it backs over.
        std::uint64_t taken = ~std::uint64_t{0} >> (64 - length);
        std::uint64_t some_backspaces = backspaces & taken;
        std::uint32_t after;  // 4 bytes, where none is a BS
        std::memcpy(&after, in + 64, 4);
        after ^= 0x08080808;
        bool bs_after = length == 64 && ((after - 0x01010101) & ~after & 0x80808080) != 0;
        if (from_128 == 0 || ((tabs & taken) == 0 && (some_backspaces & from_128 << 1) == 0 &&
                              (from_128 >> 60 == 0 || !bs_after))) {
            lfs &= taken;
            tabs &= taken;
            if (!backspaces_apart(in, some_backspaces, lfs | tabs, column_above_0)) return {};
            return {length, (some_backspaces & 1) != 0, from_128 == 0,
                    ~(some_backspaces | some_backspaces >> 1) & taken, lfs, tabs, 0};
        }
    }
    namespace classes = chunk_classes_avx2;
    classes::Masks low = classes::masks_of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
    classes::Masks high =
        classes::masks_of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)));
    auto joined = [](std::uint32_t first, std::uint32_t second) {
        return std::uint64_t{first} | std::uint64_t{second} << 32;
    };
    std::uint64_t cont = joined(low.continuation, high.continuation);
    if (length == 64) {
        std::uint64_t starts = ~cont;
        if (starts == 0) return {};
        auto last = static_cast<unsigned>(63 - std::countl_zero(starts));
        // An ASCII byte there the next chunk's BS backs over in the output.
        std::uint8_t lead = in[last];
        unsigned size = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        if (lead >= 0xc0 && in[last + size] == '\b') length = last;
        if (length == 0) return {};
    }
    std::uint64_t taken = ~std::uint64_t{0} >> (64 - length);
    backspaces &= taken;
    lfs &= taken;
    tabs &= taken;
    if (!backspaces_apart(in, backspaces, lfs | tabs, column_above_0)) return {};
    std::uint64_t wide = joined(low.wide, high.wide) & taken;
    std::uint64_t leads = (joined(low.narrow, high.narrow) & taken) | wide;
    std::uint64_t after_high = backspaces & from_128 << 1;
    std::uint64_t two = after_high & cont << 1 & (leads & ~wide) << 2;
    std::uint64_t three = after_high & cont << 1 & cont << 2 & wide << 3;
    if ((after_high & ~(two | three)) != 0) return {};
    bool columns_plain = true;
    if (low.may_be_odd || high.may_be_odd) {
        // Most chunks of CJK text hold such leads: a branch on each missed.
        std::uint64_t odd =
            joined(classes::exception_bits(in), classes::exception_bits(in + 32)) & leads;
        columns_plain = odd == 0;
        for (std::uint64_t backed = odd & three >> 3; backed != 0; backed &= backed - 1) {
            const std::uint8_t* lead = in + std::countr_zero(backed);
            if (class_of_sequence(lead, 3) == io::ScreenClass::mark) return {};
        }
    }
    // Each BS takes the byte before it; those after a character of several
    // bytes its other bytes too.
    std::uint64_t keep = ~(backspaces | backspaces >> 1 | (two | three) >> 2 | three >> 3) & taken;
    if (columns_plain) {
        // Each lead's continuation bytes, those at the start, and no other
        // byte from 128 on; the last character may end after the chunk.
        std::uint64_t expected = (leads << 1 | wide << 2 | (cont & ~(cont + 1))) & taken;
        columns_plain = (cont & taken) == expected && (from_128 & taken & ~cont & ~leads) == 0;
        std::uint64_t beyond = (leads << 1 | wide << 2) & ~taken;
        if (columns_plain && (beyond & ~cont) != 0) columns_plain = false;
        if (columns_plain && length == 64) columns_plain = spill_out(in, leads & ~wide, wide).follows;
    }
    return {length, (backspaces & 1) != 0, columns_plain, keep, lfs, tabs, leads};
}
#endif

// man -u in the block loop of the byte form, for the lines where the byte
// form writes what the cells do: there each BS backs over one whole
// character that is not a mark, the last one written, in both forms. That is
// one byte, as the byte form's BS (a byte stored as it is or a tab's space
// before the BS; after a BS or a form feed, what the output has before the
// cursor tells), or a bold character, as its bold rule. The column at a tab
// is then the bytes written since the last tab less those of its characters
// beyond their columns, which the bytes read since that tab tell.
struct OverstrikeColumns {
    static constexpr bool by_characters = true;
    // Where the last TabLines::run stopped, or nullptr.
    static inline const std::uint8_t* stopped = nullptr;
    long line = -1;                             // the line counted, as TabLine::count
    const std::uint8_t* read_to = nullptr;      // its bytes before here were read
    const std::uint8_t* counted_out = nullptr;  // its output up to here
    std::size_t counted = 0;                    // takes these columns

    explicit OverstrikeColumns(const std::uint8_t*) {}
    static const std::uint8_t* part_end(const std::uint8_t* line_in, const std::uint8_t* end) {
        return utf8_part_end(line_in, end);
    }
    void begin_line(const std::uint8_t*) {}
    void chunk_end(const std::uint8_t*, std::uint64_t) {}
    static void stop_before(const std::uint8_t* line_in) { stopped = line_in; }

    template <class Masks>
    std::uint8_t* put_tab(const std::uint8_t* tab, std::uint8_t* to, const TabLine& at,
                          std::size_t width) {
        if (at.count != line) {
            line = at.count;
            read_to = at.in;
            counted_out = at.out;
            counted = 0;
        }
        // A BS just after a tab leaves the cursor one before counted_out.
        std::size_t column = counted + static_cast<std::size_t>(to - counted_out) -
                             bytes_beyond_columns(read_to, tab);
        std::size_t spaces = tab_spaces(column, width);
        std::memcpy(to, sixteen_spaces, 16);
        to += spaces;
        read_to = tab + 1;
        counted_out = to;
        counted = column + spaces;
        return to;
    }

#if defined(ZET_MASKS32)
    // The column at the output out of the line at, whose input is at in: from
    // the columns counted, where they reach in, or with may_read, where the
    // bytes from there to in can be read (in begins no character there).
    std::optional<std::size_t> column_at(const std::uint8_t* in, const std::uint8_t* out,
                                         const TabLine& at, bool may_read) {
        if (at.count != line) {
            line = at.count;
            read_to = at.in;
            counted_out = at.out;
            counted = 0;
        }
        std::size_t column = counted + static_cast<std::size_t>(out - counted_out);
        if (read_to == in) return column;
        if (may_read && read_to < in && (in[0] & 0xc0) != 0x80)
            return column - bytes_beyond_columns(read_to, in);
        return std::nullopt;
    }

    // The chunk at in, its output at out, as whole_character_chunk takes it,
    // with its tabs where the columns are plain and the one at the chunk's
    // start is known (else the chunk ends at its first tab, which put_tab
    // takes): gives where the input and its output go on, or in nullptr when
    // the chunk is not taken. A chunk without tabs is written as the byte
    // form writes its plain chunks; in one with tabs, each part between the
    // stops is packed in its place, followed by the stop's CR LF or spaces.
    // Where the chunk's columns are plain and it holds characters of several
    // bytes, the columns counted reach its end (a tab after other chunks
    // reads their bytes fast).
    template <class Masks>
    io::ChunkPlace plain_chunk(const std::uint8_t* in, std::uint8_t* out, std::uint64_t stops,
                               TabLine& at, std::size_t width) {
        WholeCharacterChunk chunk = whole_character_chunk<Masks>(in, stops, out > at.out);
        if (chunk.length == 0) return {nullptr, nullptr};
        std::optional<std::size_t> column;  // at out, where the chunk needs it
        if (chunk.tabs != 0) {
            bool tab_first = (chunk.tabs & ((chunk.lfs & -chunk.lfs) - 1)) != 0;  // before any LF
            if (chunk.columns_plain && tab_first) column = column_at(in, out, at, true);
            // A tab takes up to 16 bytes: the room left after the chunk is to
            // be a line's still.
            bool room_for_tabs =
                io::output.limit - out >= static_cast<std::ptrdiff_t>(plain_chunk_room + 2 * 64);
            if (!chunk.columns_plain || (tab_first && !column) || !room_for_tabs) {
                chunk.length = static_cast<unsigned>(std::countr_zero(chunk.tabs));
                if (chunk.length == 0) return {nullptr, nullptr};
                std::uint64_t taken = ~std::uint64_t{0} >> (64 - chunk.length);
                chunk.keep &= taken;
                chunk.lfs &= taken;
                chunk.tabs = 0;
            }
        }
        std::uint64_t keep = chunk.keep;
        // The kept bytes of [from, k) and their columns: bytes output less
        // leads.
        auto span = [](unsigned from, unsigned k) {
            return (k == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1) &
                   ~((std::uint64_t{1} << from) - 1);
        };
        auto columns_between = [&](unsigned from, unsigned k) {
            std::uint64_t kept = keep & span(from, k);
            return static_cast<std::size_t>(std::popcount(kept) -
                                            std::popcount(kept & chunk.leads));
        };
        auto count_to_end = [&](unsigned from, std::size_t column_from, std::uint8_t* end) {
            line = at.count;
            read_to = in + chunk.length;
            counted_out = end;
            counted = column_from + (from < chunk.length ? columns_between(from, chunk.length) : 0);
        };
        if (chunk.tabs == 0) {
            std::uint8_t* end = put_plain_overstrikes<Masks>(
                at, in, out, {chunk.length, chunk.backs_up_first, keep, chunk.lfs, 0});
            if (chunk.columns_plain && chunk.leads != 0) {
                if (chunk.lfs != 0)
                    count_to_end(64 - static_cast<unsigned>(std::countl_zero(chunk.lfs)), 0, end);
                else if ((column = column_at(in, out, at, false)))
                    count_to_end(0, *column - chunk.backs_up_first, end);
            }
            return {in + chunk.length, end};
        }
        std::uint8_t* to = out - chunk.backs_up_first;
        std::size_t col = column.value_or(0) - chunk.backs_up_first;  // before an LF, where known
        auto pack = [&](unsigned from, unsigned k) {
            if (from >= k) return;
            if constexpr (std::is_same_v<Masks, CompressMasks>)
                to = CompressMasks::pack(in, keep & span(from, k), to);
            else
                to = shuffle_kept_between(in, keep, from, k, to);
        };
        // Each stop's bytes follow the bytes packed before it, so that no
        // load waits for the stores of the packing.
        unsigned from = 0;  // the first byte after the last stop
        for (std::uint64_t pending = chunk.lfs | chunk.tabs; pending != 0; pending &= pending - 1) {
            auto k = static_cast<unsigned>(std::countr_zero(pending));
            pack(from, k);
            if (in[k] == '\n') {
                to[0] = '\r';
                to[1] = '\n';
                to += 2;
                ++at.count;
                at.in = in + k + 1;
                at.out = to;
                col = 0;
            } else {
                col += columns_between(from, k);
                std::size_t spaces = tab_spaces(col, width);
                std::memcpy(to, sixteen_spaces, 16);
                to += spaces;
                col += spaces;
            }
            from = k + 1;
        }
        pack(from, chunk.length);
        count_to_end(from, col, to);
        return {in + chunk.length, to};
    }
#endif

    // The BS at bs, with the line's output up to the cursor at to, that the
    // byte form takes back reach bytes. Every BS after a BS or a form feed
    // comes here: the block loop takes none in bulk.
    bool backs_alike(const std::uint8_t* bs, const std::uint8_t* to, const TabLine& at,
                     std::size_t reach) {
        if (bs == at.in) return true;
        if (reach > 1)
            return class_of_sequence(bs + 1, reach) != io::ScreenClass::mark;
        std::uint8_t before = bs[-1];
        if (before == '\b' || before == '\f') return to == at.out || to[-1] < 0x80;
        return before < 0x80;
    }
};

}  // namespace

void man_utf8(std::size_t width) {
    auto never = [](std::span<const std::uint8_t>) { return false; };
    auto line = [width](std::span<const std::uint8_t> line) {
        if (has_byte_from_128(line)) {
            if (!overstrike_usual_line(line, width)) overstrike_utf8_line(line, width);
        }
        else
            overstrike_line(line, width);
    };
    if (width <= widest_fast_tab) {
        // The byte form up to the line of the first byte from 128 on, and its
        // block loop with columns by characters from there, up to a line or a
        // part it would write otherwise, which the cells take.
        auto lines = [&](const std::uint8_t* from, const std::uint8_t* to) {
            long count = 0;
            const std::uint8_t* ascii_end = ascii_lines_end(from, to);
            if (ascii_end > from) count += tab_lines<true>(from, ascii_end, width);
            from = ascii_end;
            while (from < to) {
                OverstrikeColumns::stopped = nullptr;
                count += tab_lines<true, OverstrikeColumns>(from, to, width);
                const std::uint8_t* stopped = OverstrikeColumns::stopped;
                if (!stopped) break;
                const std::uint8_t* lf = find(stopped, to, '\n');
                const std::uint8_t* part_end = std::min(lf + 1, stopped + longest_part);
                if (part_end <= lf) part_end -= cut_sequence_at_end(stopped, part_end);
                line(std::span<const std::uint8_t>{stopped, part_end});
                ++count;
                from = part_end;
            }
            return count;
        };
        each_utf8_line(never, line, lines, every_line);
    } else {
        each_utf8_line(never, line);
    }
}

}  // namespace zet::filters
