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
