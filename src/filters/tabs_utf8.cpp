#include <cstring>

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
    std::size_t length = line.size();
    LineCharacters characters;  // read at the first tab
    bool read = false;
    std::uint8_t* out = io::output_room(length * 16 + 2);
    std::size_t counted = 0;     // the columns before this byte of the line are known
    std::uint8_t* counted_out = out;  // and before this one written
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
        std::size_t col = counted_columns;
        if constexpr (vector_masks) {
            if (!read) characters.read(line.data(), line.data() + length);
            read = true;
            col += columns_between(characters, &line[counted], &line[i - 1]);
        } else {
            col += columns_of_text(counted_out, out);
        }
        std::size_t spaces = tab_spaces(col, width);
        if (spaces <= 16) {
            std::memcpy(out, sixteen_spaces, 16);
            out += spaces;
        } else {
            io::output.pos = out;
            io::put_repeated(static_cast<long>(spaces), ' ');
            out = io::output_room((length - i) * 16 + 2);
        }
        counted = i;
        counted_out = out;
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
        // The lines unlike in both forms are looked for by masks too.
        if constexpr (vector_masks)
            each_utf8_line(never, line, ascii, first_line_unlike_bytes<false>);
        else
            each_utf8_line(never, line, ascii);
    } else {
        each_utf8_line(never, line);
    }
}

}  // namespace zet::filters
