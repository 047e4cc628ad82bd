#include <cstring>

#include "filters/columns_utf8.h"
#include "filters/lines.h"
#include "filters/tab_lines.h"
#include "filters/tabs.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// One line as expand_line takes it, whose column at a tab is the columns of
// what the line wrote before it: the bytes less what the characters of
// several bytes save, counted from the last tab on.
void expand_utf8_line(std::span<const std::uint8_t> line, std::size_t width) {
    std::size_t length = line.size();
    std::uint8_t* out = io::output_room(length * 16 + 2);
    std::uint8_t* counted = out;     // the columns before it are known
    std::size_t counted_columns = 0;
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
        std::size_t col = counted_columns + columns_of_text(counted, out);
        std::size_t spaces = tab_spaces(col, width);
        if (spaces <= 16) {
            std::memcpy(out, sixteen_spaces, 16);
            out += spaces;
        } else {
            io::output.pos = out;
            io::put_repeated(static_cast<long>(spaces), ' ');
            out = io::output_room((length - i) * 16 + 2);
        }
        counted = out;
        counted_columns = col + spaces;
    }
    *out++ = '\r';
    *out++ = '\n';
    io::output.pos = out;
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
        auto ascii = [width](const std::uint8_t* from, const std::uint8_t* to) {
            return tab_lines<false>(from, to, width);
        };
        each_utf8_line(never, line, ascii);
    } else {
        each_utf8_line(never, line);
    }
}

}  // namespace zet::filters
