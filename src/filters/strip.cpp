#include "filters/strip.h"

#include "cli/settings.h"
#include "filters/lines.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// TAB, LF, VT, FF, CR and space; no byte from 128 to 255.
bool is_whitespace(std::uint8_t ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

}  // namespace

// Whitespace at the start of a line goes; the rest keeps its own line end. A
// line of nothing but whitespace (or nothing before a NUL) becomes CR LF.
void leading() {
    LineBuffer line;
    while (std::size_t length = io::read_line(line.data(), line_limit)) {
        if (settings.verbose) io::progress_tick();
        auto text = up_to_nul({line.data(), length});
        std::size_t start = 0;
        while (start < text.size() && is_whitespace(text[start])) ++start;
        if (start == text.size())
            io::put_text("\r\n");
        else
            io::put_bytes(text.data() + start, text.size() - start);
    }
}

// Whitespace at the end of a line goes, its line end with it; every line then
// ends with CR LF.
void trailing() {
    LineBuffer line;
    while (std::size_t length = io::read_line(line.data(), line_limit)) {
        if (settings.verbose) io::progress_tick();
        auto text = up_to_nul({line.data(), length});
        std::size_t kept = text.size();
        while (kept > 0 && is_whitespace(text[kept - 1])) --kept;
        io::put_bytes(text.data(), kept);
        io::put_text("\r\n");
    }
}

}  // namespace zet::filters
