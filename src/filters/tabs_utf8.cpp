#include <cstring>

#include "filters/columns_utf8.h"
#include "filters/lines.h"
#include "filters/tab_lines.h"
#include "filters/tabs.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// A line with bytes from 128 on: the column grows by each character's
// columns, a tab goes to the next stop of those columns.
void expand_utf8_line(std::span<const std::uint8_t> line, std::size_t width) {
    const std::uint8_t* p = line.data();
    const std::uint8_t* end = p + line.size();
    std::size_t column = 0;
    while (p < end) {
        const std::uint8_t* run = p;
        while (p < end && *p >= 27 && *p < 128) ++p;  // ASCII that only moves on
        io::put_bytes(run, static_cast<std::size_t>(p - run));
        column += static_cast<std::size_t>(p - run);
        if (p == end) break;
        if (*p < 128) {
            std::uint8_t ch = *p++;
            if (is_end_byte(ch)) break;
            if (ch == '\t') {
                std::size_t spaces = tab_spaces(column, width);
                io::put_repeated(static_cast<long>(spaces), ' ');
                column += spaces;
            } else {
                io::put_byte(ch);
                ++column;
            }
            continue;
        }
        Unit unit = unit_at(p, end);
        io::put_bytes(p, unit.length);
        column += columns_of(unit.kind);
        p += unit.length;
    }
    io::put_text("\r\n");
}

}  // namespace

void tabs_utf8(std::size_t width) {
    each_utf8_line([width](std::span<const std::uint8_t> line) {
        if (has_byte_from_128(line))
            expand_utf8_line(line, width);
        else
            expand_line(line, width);
    });
}

}  // namespace zet::filters
