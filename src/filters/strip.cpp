#include "filters/strip.h"

#include "filters/lines.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// TAB, LF, VT, FF, CR and space; no byte from 128 to 255.
bool is_whitespace(std::uint8_t ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

}  // namespace

// Whitespace at the start of a line goes; the rest keeps its own line end. A
// line of nothing but whitespace (or nothing before a NUL) becomes CR LF.
void leading() {
    each_text_line([](std::span<const std::uint8_t> text) {
        std::size_t start = 0;
        while (start < text.size() && is_whitespace(text[start])) ++start;
        if (start == text.size())
            io::put_text("\r\n");
        else
            io::put_bytes(text.data() + start, text.size() - start);
    });
}

// Whitespace at the end of a line goes, its line end with it; every line then
// ends with CR LF.
void trailing() {
    each_text_line([](std::span<const std::uint8_t> text) {
        std::size_t kept = text.size();
        while (kept > 0 && is_whitespace(text[kept - 1])) --kept;
        std::uint8_t* out = io::output_room(kept + 2);
        std::memcpy(out, text.data(), kept);
        out[kept] = '\r';
        out[kept + 1] = '\n';
        io::output.pos = out + kept + 2;
    });
}

}  // namespace zet::filters
