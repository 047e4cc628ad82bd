#include "filters/fold.h"

#include <algorithm>

#include "cli/settings.h"
#include "filters/lines.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

bool is_break(std::uint8_t ch) { return ch == ' ' || ch == '\t'; }
bool is_cut(std::uint8_t ch) { return ch == '\r' || ch == '\n'; }

void write_piece(const std::uint8_t* begin, const std::uint8_t* end) {
    io::put_bytes(begin, static_cast<std::size_t>(end - begin));
    io::put_text("\r\n");
}

}  // namespace

// Lengths are bytes, a tab is one. A line of at most W bytes, its line end
// included, is copied with its own line end; a longer one is written in pieces,
// each ended by CR LF. A piece ends before the last space or tab among its
// indices 1 to W, which is dropped; a CR or LF met on the way back to it cuts
// the line there. A piece with no such blank is cut after W bytes, unless what
// is left of it up to its first CR or LF fits: then it is the last piece.
void fold_line(std::span<const std::uint8_t> line) {
    const auto width = static_cast<std::size_t>(settings.width);
    const auto text = up_to_nul(line);
    const std::uint8_t* begin = text.data();
    const std::uint8_t* end = begin + text.size();
    if (static_cast<std::size_t>(end - begin) <= width) {
        io::put_bytes(begin, static_cast<std::size_t>(end - begin));
        return;
    }
    while (static_cast<std::size_t>(end - begin) > width) {
        std::size_t at = width;
        for (; at > 0 && !is_break(begin[at]); --at)
            if (is_cut(begin[at])) end = begin + at;
        if (at > 0) {
            write_piece(begin, begin + at);
            begin += at + 1;
            continue;
        }
        end = std::find_if(begin, end, is_cut);
        if (static_cast<std::size_t>(end - begin) <= width) break;
        write_piece(begin, begin + width);
        begin += width;
    }
    write_piece(begin, std::find_if(begin, end, is_cut));
}

// The tick comes after the line has been written.
void fold() {
    LineBuffer line;
    while (std::size_t length = io::read_line(line.data(), line_limit)) {
        fold_line({line.data(), length});
        if (settings.verbose) io::progress_tick();
    }
}

}  // namespace zet::filters
