#include "filters/tabs.h"

#include <cstring>

#include "filters/lines.h"
#include "filters/tab_lines.h"
#include "io/streams.h"

namespace zet::filters {

// One line as read_line gives it, a NUL after it: for the lines that lie
// across input blocks, and for every line when tabs are wider than 16.
void expand_line(std::span<const std::uint8_t> line, std::size_t width) {
    auto bytes_since = [](std::size_t, const std::uint8_t* from_out, const std::uint8_t* out) {
        return static_cast<std::size_t>(out - from_out);
    };
    expand_line_by(line, width, bytes_since);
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
