#include <algorithm>
#include <array>
#include <cstring>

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
        auto ascii = [width](const std::uint8_t* from, const std::uint8_t* to) {
            return tab_lines<true>(from, to, width);
        };
        each_utf8_line(never, line, ascii, first_line_unlike_bytes<true>);
    } else {
        each_utf8_line(never, line);
    }
}

}  // namespace zet::filters
