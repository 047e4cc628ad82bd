#include "filters/tabs.h"

#include <cstring>

#include "filters/lines.h"
#include "filters/tab_lines.h"
#include "io/streams.h"

namespace zet::filters {

// One line as read_line gives it, a NUL after it: for the lines that lie
// across input blocks, and for every line when tabs are wider than 16.
void expand_line(std::span<const std::uint8_t> line, std::size_t width) {
    std::size_t length = line.size();
    // Room for the line when each byte takes at most 16 bytes there; a
    // wider tab goes through put_repeated and takes new room.
    std::uint8_t* out = io::output_room(length * 16 + 2);
    std::uint8_t* origin = out;  // column 0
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
        std::size_t col = static_cast<std::size_t>(out - origin);
        std::size_t spaces = tab_spaces(col, width);
        if (spaces <= 16) {
            std::memcpy(out, sixteen_spaces, 16);
            out += spaces;
        } else {
            io::output.pos = out;
            io::put_repeated(static_cast<long>(spaces), ' ');
            out = io::output_room((length - i) * 16 + 2);
            origin = out - col - spaces;
        }
    }
    *out++ = '\r';
    *out++ = '\n';
    io::output.pos = out;
}

// Every tab becomes the spaces up to the next stop; every other byte up to the
// line's end byte (LF, CR or 26) is copied and counts one column, NUL too. Each
// line, a last one without a line end too, ends with CR LF.
void tabs(std::size_t width) {
    auto line = [width](std::span<const std::uint8_t> bytes) { expand_line(bytes, width); };
    if (width <= widest_fast_tab)
        each_block_of_tab_lines<false>(width, line);
    else
        each_line(line);
}

}  // namespace zet::filters
