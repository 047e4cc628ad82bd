#include "filters/strip.h"

#include "filters/lines.h"
#include "io/ascii.h"
#include "io/streams.h"

namespace zet::filters {
using io::is_whitespace;

// Whitespace at the start of a line goes; the rest keeps its own line end. A
// line of nothing but whitespace (or nothing before a NUL) becomes CR LF.
void leading() {
    auto kept = [](std::span<const std::uint8_t> text) {
        return !text.empty() && !is_whitespace(text[0]);
    };
    each_text_line(kept, [](std::span<const std::uint8_t> text) {
        std::size_t start = 0;
        while (start < text.size() && is_whitespace(text[start])) ++start;
        if (start == text.size()) io::put_text("\r\n");
        return text.data() + start;
    });
}

// Whitespace at the end of a line goes, its line end with it; every line then
// ends with CR LF.
void trailing() {
    // DOS text without blanks at the ends of its lines stays as it is.
    auto kept = [](std::span<const std::uint8_t> text) {
        std::size_t size = text.size();
        return size >= 3 && text[size - 2] == '\r' && text[size - 1] == '\n' &&
               !is_whitespace(text[size - 3]);
    };
    each_text_line(kept, [](std::span<const std::uint8_t> text) {
        std::size_t length = text.size();
        while (length > 0 && is_whitespace(text[length - 1])) --length;
        std::uint8_t* out = io::output_room(length + 2);
        std::memcpy(out, text.data(), length);
        out[length] = '\r';
        out[length + 1] = '\n';
        io::output.pos = out + length + 2;
        return text.data() + text.size();
    });
}

}  // namespace zet::filters
