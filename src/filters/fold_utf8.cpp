#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/columns_utf8.h"
#include "filters/fold.h"
#include "filters/lines.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

void write_piece(const std::uint8_t* from, const std::uint8_t* to) {
    io::put_bytes(from, static_cast<std::size_t>(to - from));
    io::put_text("\r\n");
}

bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == '\t'; }
bool is_cut(std::uint8_t ch) { return ch == '\r' || ch == '\n'; }

// Whether a mark begins at p, before end: its lead byte is at least CC (U+0300).
bool mark_at(const std::uint8_t* p, const std::uint8_t* end) {
    return p < end && *p >= 0xcc && unit_at(p, end).kind == io::ScreenClass::mark;
}

}  // namespace

// A line as read_line gives it; a NUL ends it early. The rules of the byte
// form with columns for bytes, walked forward: the break is the last blank
// (one that no mark follows) that starts at column W of the piece or before,
// and the first CR or LF after it among those characters ends the line there.
void fold_utf8_line(std::span<const std::uint8_t> line, std::size_t width) {
    auto text = up_to_nul(line);
    const std::uint8_t* begin = text.data();
    const std::uint8_t* end = begin + text.size();
    std::size_t columns = columns_of_text(begin, end);
    if (columns <= width) {
        io::put_bytes(begin, text.size());
        return;
    }
    while (columns > width) {
        // The piece's first character is never a break.
        Unit first = unit_at(begin, end);
        const std::uint8_t* p = begin + first.length;
        std::size_t col = columns_of(first.kind);
        const std::uint8_t* blank = nullptr;
        const std::uint8_t* cut = nullptr;
        while (p < end && col <= width) {
            // ASCII up to the next byte from 128 on, within the columns left:
            // its blanks and cuts from masks.
            std::size_t room = std::min<std::size_t>(width - col + 1, static_cast<std::size_t>(end - p));
            if (end - p >= 64) {
                std::uint64_t high = io::bytes_from(p, 128);
                std::size_t ascii = high ? static_cast<std::size_t>(std::countr_zero(high)) : 64;
                ascii = std::min(ascii, room);
                if (ascii > 0) {
                    std::uint64_t in_run = ascii == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << ascii) - 1;
                    std::uint64_t blanks = (io::bytes_equal_to(p, ' ') | io::bytes_equal_to(p, '\t')) & in_run;
                    std::uint64_t cuts = (io::bytes_equal_to(p, '\r') | io::bytes_equal_to(p, '\n')) & in_run;
                    // A blank just before the byte from 128 on may have a mark after it.
                    while (blanks) {
                        std::size_t last = 63 - static_cast<std::size_t>(std::countl_zero(blanks));
                        if (last + 1 < ascii || !mark_at(p + last + 1, end)) {
                            blank = p + last;
                            cut = nullptr;
                            cuts &= last == 63 ? 0 : ~std::uint64_t{0} << (last + 1);
                            break;
                        }
                        blanks &= ~(std::uint64_t{1} << last);
                    }
                    if (!cut && cuts) cut = p + std::countr_zero(cuts);
                    p += ascii;
                    col += ascii;
                    continue;
                }
            }
            std::uint8_t ch = *p;
            if (ch < 128) {
                if (is_cut(ch)) {
                    if (!cut) cut = p;
                } else if (is_blank(ch) && !mark_at(p + 1, end)) {
                    blank = p;
                    cut = nullptr;
                }
                ++p;
                ++col;
                continue;
            }
            Unit unit = unit_at(p, end);
            col += columns_of(unit.kind);
            p += unit.length;
        }
        if (cut) end = cut;
        if (blank) {
            write_piece(begin, blank);
            begin = blank + 1;
            columns = columns_of_text(begin, end);
            continue;
        }
        if (cut) columns = columns_of_text(begin, end);
        if (columns <= width) break;
        // The whole characters, marks with them, that fit in W columns.
        p = begin;
        col = 0;
        while (p < end) {
            Unit unit = unit_at(p, end);
            if (col + columns_of(unit.kind) > width) break;
            col += columns_of(unit.kind);
            p += unit.length;
        }
        write_piece(begin, p);
        begin = p;
        columns -= col;
    }
    const std::uint8_t* last = begin;
    while (last < end && !is_cut(*last)) ++last;
    write_piece(begin, last);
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
