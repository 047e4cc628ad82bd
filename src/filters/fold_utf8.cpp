#include <array>
#include <cstring>

#include "filters/columns_utf8.h"
#include "filters/fold.h"
#include "filters/lines.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// The characters of a line: where each begins, the column where it begins
// (from the line's start), and whether it is a mark. Entry count is the end.
struct LineUnits {
    std::array<std::uint16_t, 1000> start;
    std::array<std::uint16_t, 1000> column;
    std::array<bool, 1000> mark;
    std::size_t count = 0;
};

void split_into_units(std::span<const std::uint8_t> text, LineUnits& units) {
    const std::uint8_t* begin = text.data();
    const std::uint8_t* end = begin + text.size();
    std::size_t n = 0, column = 0;
    for (const std::uint8_t* p = begin; p < end; ++n) {
        Unit unit = unit_at(p, end);
        units.start[n] = static_cast<std::uint16_t>(p - begin);
        units.column[n] = static_cast<std::uint16_t>(column);
        units.mark[n] = unit.kind == io::ScreenClass::mark;
        column += columns_of(unit.kind);
        p += unit.length;
    }
    units.start[n] = static_cast<std::uint16_t>(text.size());
    units.column[n] = static_cast<std::uint16_t>(column);
    units.mark[n] = false;
    units.count = n;
}

void write_piece(std::span<const std::uint8_t> text, const LineUnits& units, std::size_t from,
                 std::size_t to) {
    io::put_bytes(text.data() + units.start[from], units.start[to] - units.start[from]);
    io::put_text("\r\n");
}

}  // namespace

// A line as read_line gives it; a NUL ends it early.
void fold_utf8_line(std::span<const std::uint8_t> line, std::size_t width) {
    auto text = up_to_nul(line);
    if (columns_of_text(text.data(), text.data() + text.size()) <= width) {
        io::put_bytes(text.data(), text.size());
        return;
    }
    static LineUnits units;
    split_into_units(text, units);
    std::size_t begin = 0, end = units.count;
    auto columns = [&](std::size_t from, std::size_t to) {
        return static_cast<std::size_t>(units.column[to] - units.column[from]);
    };
    auto byte = [&](std::size_t i) {
        std::size_t at = units.start[i];
        return units.start[i + 1] - at == 1 ? text[at] : std::uint8_t{0x80};
    };
    if (columns(begin, end) <= width) {
        io::put_bytes(text.data(), text.size());
        return;
    }
    while (columns(begin, end) > width) {
        // The last character that starts at column W of the piece or before.
        std::size_t at = end - 1;
        while (columns(begin, at) > width) --at;
        for (; at > begin; --at) {
            std::uint8_t ch = byte(at);
            if (ch == '\r' || ch == '\n') {
                end = at;
            } else if ((ch == ' ' || ch == '\t') && !(at + 1 < end && units.mark[at + 1])) {
                break;
            }
        }
        if (at > begin) {
            write_piece(text, units, begin, at);
            begin = at + 1;
            continue;
        }
        if (columns(begin, end) <= width) break;
        // The whole characters, marks with them, that fit in W columns.
        std::size_t fit = begin + 1;
        while (fit < end && columns(begin, fit + 1) <= width) ++fit;
        while (fit < end && units.mark[fit]) ++fit;
        write_piece(text, units, begin, fit);
        begin = fit;
    }
    std::size_t last = begin;
    while (last < end && byte(last) != '\r' && byte(last) != '\n') ++last;
    write_piece(text, units, begin, last);
}

// Columns are never more than bytes: a line of at most W bytes fits.
void fold_utf8(std::size_t width) {
    auto kept = [width](std::span<const std::uint8_t> line) {
        return line.size() <= width && !std::memchr(line.data(), 0, line.size());
    };
    each_utf8_line(kept, [width](std::span<const std::uint8_t> line) {
        auto text = up_to_nul(line);
        if (text.size() <= width)
            io::put_bytes(text.data(), text.size());
        else if (!has_byte_from_128(text))
            fold_line(text, width);
        else
            fold_utf8_line(text, width);
    });
}

}  // namespace zet::filters
