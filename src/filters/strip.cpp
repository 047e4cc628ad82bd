#include "filters/strip.h"

#include <bit>
#include <cstring>

#include "filters/lines.h"
#include "io/ascii.h"
#include "io/byte_masks.h"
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

namespace {

// The walk of trailing over whole lines: each chunk of 64 bytes is copied
// whole; at each LF the output backs up over the blanks before it and the line
// ends with CR LF there, and the rest of the chunk is copied again behind it.
// The blanks are found in the input, whose bytes of the line the output holds
// as they are.
struct WalkTrailing {
    template <class Masks>
    static Walked run(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul);
};

template <class Masks>
Walked WalkTrailing::run(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul) {
    Walked walked{from, 0, WalkStop::block_end};
    std::uint8_t* out = io::output.pos;
    std::uint8_t* line_out = out;  // where the output of the line at walked.from begins
    const std::uint8_t* in = from;
    for (;; in += 64, out += 64) {
        if (end - in < walk_reach) break;
        if (out >= io::output.limit) {
            walked.stop = WalkStop::room;
            break;
        }
        if (nul - in < 64) {
            walked.stop = WalkStop::nul;
            break;
        }
        std::uint64_t lfs = Masks::equal_to(in, '\n');
        // Only the first line that ends in the chunk can be long.
        std::ptrdiff_t first_end = lfs ? std::countr_zero(lfs) : 64;
        if (in + first_end - walked.from >= static_cast<std::ptrdiff_t>(longest_part)) {
            walked.stop = WalkStop::long_line;
            break;
        }
        std::memcpy(out, in, 64);
        for (; lfs; lfs &= lfs - 1) {
            const std::uint8_t* lf = in + std::countr_zero(lfs);
            std::uint8_t* to = out + (lf - in);
            const std::uint8_t* text_end = lf;
            while (text_end > walked.from && is_whitespace(text_end[-1])) --text_end;
            to -= lf - text_end;
            to[0] = '\r';
            to[1] = '\n';
            line_out = to + 2;
            walked.from = lf + 1;
            ++walked.lines;
            // The rest of the chunk behind the line end; out stays at the
            // place of the chunk's start.
            std::memcpy(line_out, walked.from, 64);
            out = line_out - (walked.from - in);
        }
    }
    io::output.pos = line_out;
    return walked;
}

Walked walk_trailing(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul) {
    return io::run_with_widest_masks<WalkTrailing>(from, end, nul);
}

}  // namespace

// Whitespace at the end of a line goes, its line end with it; every line then
// ends with CR LF.
void trailing() {
    // DOS text without blanks at the ends of its lines stays as it is.
    auto kept = [](std::span<const std::uint8_t> text) {
        std::size_t size = text.size();
        return size >= 3 && text[size - 2] == '\r' && text[size - 1] == '\n' &&
               !is_whitespace(text[size - 3]);
    };
    each_walked_line(walk_trailing, kept, [](std::span<const std::uint8_t> text) {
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
