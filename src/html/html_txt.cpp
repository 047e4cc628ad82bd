#include "html/html_txt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/report.h"
#include "cli/settings.h"
#include "html/entity.h"
#include "html/footnotes.h"
#include "html/render_tag.h"
#include "io/progress.h"
#include "io/streams.h"

namespace zet::html {
namespace {

// The next input byte, left unread; end_of_input at the end.
int peek() {
    auto block = io::input_block();
    return block.empty() ? io::end_of_input : block[0];
}

constexpr bool starts_tag(int ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '/' || ch == '!' ||
           ch == '?' || ch == '>';
}

// ---- Tags ------------------------------------------------------------------

// The text of one tag: its first tag_text_limit bytes, a view into the input
// block when the whole tag lies in it, else a copy in the caller's buffer.
struct TagText {
    std::string_view head;
    bool ends_a_comment = false;  // "--" before the ">", past the "!--" of an opening
};

bool ends_a_comment(std::size_t length, char second_last, char last) {
    return length >= 5 && second_last == '-' && last == '-';
}

// The first ">" of the bytes, or null. Most tags are short: one look at their
// first 16 bytes spares the call to memchr (a tenth of the run on a 100 MB
// page with a tag per 15 bytes).
const void* find_close(const char* bytes, std::size_t count) {
#if defined(__SSE2__)
    if (count >= 16) {
        __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        auto mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, _mm_set1_epi8('>'))));
        if (mask != 0) return bytes + std::countr_zero(mask);
        return std::memchr(bytes + 16, '>', count - 16);
    }
#endif
    return std::memchr(bytes, '>', count);
}

// Reads a tag up to its ">" (consumed), or to the end of the input.
TagText read_tag(char (&buffer)[tag_text_limit]) {
    TagText text;
    auto block = io::input_block();
    const char* bytes = reinterpret_cast<const char*>(block.data());
    if (const void* close = find_close(bytes, block.size())) {
        auto length = static_cast<std::size_t>(static_cast<const char*>(close) - bytes);
        text.head = {bytes, std::min(length, tag_text_limit)};
        text.ends_a_comment = bytes[0] == '!' && length >= 5 &&
                              ends_a_comment(length, bytes[length - 2], bytes[length - 1]);
        io::consume(length + 1);
        return text;
    }
    std::size_t kept = 0, length = 0;
    char last[2] = {' ', ' '};
    for (; !block.empty(); block = io::input_block()) {
        bytes = reinterpret_cast<const char*>(block.data());
        const void* close = std::memchr(bytes, '>', block.size());
        auto count = close ? static_cast<std::size_t>(static_cast<const char*>(close) - bytes)
                           : block.size();
        std::size_t take = std::min(count, tag_text_limit - kept);
        std::memcpy(buffer + kept, bytes, take);
        kept += take;
        length += count;
        for (std::size_t i = count > 2 ? count - 2 : 0; i < count; ++i) {
            last[0] = last[1];
            last[1] = bytes[i];
        }
        io::consume(close ? count + 1 : count);
        if (close) break;
    }
    text.head = {buffer, kept};
    text.ends_a_comment = ends_a_comment(length, last[0], last[1]);
    return text;
}

// A comment, "<!--" to "-->", writes nothing, whatever tags it holds.
bool is_open_comment(const TagText& text) {
    return text.head.starts_with("!--") && !text.ends_a_comment;
}

void skip_comment() {
    int dashes = 0;
    for (int ch; (ch = io::get_byte()) != io::end_of_input;) {
        if (ch == '>' && dashes >= 2) return;
        dashes = ch == '-' ? dashes + 1 : 0;
    }
}

// After a "<": a tag runs to the next ">" however far, or to the end of the
// input; render_tag sees its first tag_text_limit bytes and the rest is dropped.
void tag() {
    if (!starts_tag(peek())) {
        io::put_byte('<');
        return;
    }
    char buffer[tag_text_limit];
    TagText text = read_tag(buffer);
    if (is_open_comment(text))
        skip_comment();
    else
        render_tag(text.head);
}

// ---- Backslash escapes -----------------------------------------------------

// After a backslash: backslash, backslash, double quote writes a double quote
// and backslash, backslash, ampersand an ampersand. Any other backslash is
// plain text, and the bytes behind it are scanned as usual, tags and entities
// included ("\<br>" is a backslash and a line break).
void backslash() {
    for (;;) {
        if (peek() != '\\') {
            io::put_byte('\\');
            return;
        }
        io::consume(1);
        int ch = peek();
        if (ch == '"' || ch == '&') {
            io::consume(1);
            io::put_byte(static_cast<std::uint8_t>(ch));
            return;
        }
        io::put_byte('\\');  // the second backslash may still begin an escape
    }
}

// ---- Main loop -------------------------------------------------------------

// Bytes that end a run of plain text, outside and inside preformatted text.
// A LF does not: it is written in the run, as a space outside preformatted
// text, and counted for the spinner.
constexpr std::array<bool, 256> stop_bytes(bool preformatted) {
    std::array<bool, 256> stop{};
    stop['&'] = stop['<'] = stop['\\'] = true;
    stop['\r'] = !preformatted;
    return stop;
}

constexpr std::array<bool, 256> text_stops = stop_bytes(false);
constexpr std::array<bool, 256> preformatted_stops = stop_bytes(true);

// Bits set in a 16-bit mask. std::popcount is a library call on x86-64
// processors of the base level: 6% of the run.
constexpr int bits_set(unsigned mask) {
    mask = mask - ((mask >> 1) & 0x5555);
    mask = (mask & 0x3333) + ((mask >> 2) & 0x3333);
    mask = (mask + (mask >> 4)) & 0x0f0f;
    return static_cast<int>((mask + (mask >> 8)) & 0x1f);
}

struct Run {
    std::size_t length = 0;  // bytes copied
    int lines = 0;           // LFs among them
    bool at_stop = false;    // a stop byte follows, not the end of the block or the room
};

// Copies the plain bytes at the start of the block to the output, as many as
// fit, each LF as a space outside preformatted text. Sixteen at a time where
// SSE2 is there: a byte loop and a copy per run took a 100 MB page with a tag
// per 15 bytes 0.84 s, this 0.49 s.
Run copy_plain_run(std::span<const std::uint8_t> block, bool preformatted) {
    std::uint8_t* out = io::output_room(16);
    std::size_t limit = std::min(block.size(), static_cast<std::size_t>(io::output.limit - out));
    const std::uint8_t* in = block.data();
    Run run;
#if defined(__SSE2__)
    // Inside preformatted text a CR is plain: its compare repeats the ampersand's.
    const __m128i lf = _mm_set1_epi8('\n'), ampersand = _mm_set1_epi8('&'),
                  less_than = _mm_set1_epi8('<'), backslashes = _mm_set1_epi8('\\'),
                  cr = _mm_set1_epi8(preformatted ? '&' : '\r'),
                  lf_to_space = _mm_set1_epi8(preformatted ? 0 : '\n' ^ ' ');
    for (; run.length + 16 <= limit; run.length += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + run.length));
        __m128i lfs = _mm_cmpeq_epi8(bytes, lf);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + run.length),
                         _mm_xor_si128(bytes, _mm_and_si128(lfs, lf_to_space)));
        __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, ampersand), _mm_cmpeq_epi8(bytes, less_than)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, backslashes), _mm_cmpeq_epi8(bytes, cr)));
        auto lf_mask = static_cast<unsigned>(_mm_movemask_epi8(lfs));
        if (auto stop_mask = static_cast<unsigned>(_mm_movemask_epi8(stops))) {
            unsigned before = static_cast<unsigned>(std::countr_zero(stop_mask));
            run.lines += bits_set(lf_mask & ((1u << before) - 1));
            run.length += before;
            run.at_stop = true;
            io::output.pos += run.length;
            return run;
        }
        run.lines += bits_set(lf_mask);
    }
#endif
    const auto& stops = preformatted ? preformatted_stops : text_stops;
    for (; run.length < limit && !stops[in[run.length]]; ++run.length) {
        std::uint8_t ch = in[run.length];
        if (ch == '\n') {
            ++run.lines;
            if (!preformatted) ch = ' ';
        }
        out[run.length] = ch;
    }
    run.at_stop = run.length < limit;
    io::output.pos += run.length;
    return run;
}

// The main loop: runs of plain text, and an action at each byte that ends one.
void scan() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        bool preformatted = tag_state.preformatted;
        Run run = copy_plain_run(block, preformatted);
        if (settings.verbose)
            for (int line = 0; line < run.lines; ++line) io::progress_tick();
        std::size_t at = run.length;
        if (!run.at_stop) {  // the block, or the output room, ended
            io::consume(at);
            continue;
        }
        io::consume(at + 1);
        switch (block[at]) {
        case '\r': break;  // outside preformatted text only
        case '&': decode_entity(); break;
        case '<': tag(); break;
        case '\\': backslash(); break;
        }
    }
}

}  // namespace

// Copies text, a line end as one space outside preformatted text, decodes
// entities and two backslash escapes, and hands every tag to render_tag. With
// xref on, the footnote list follows the text.
void html_txt() {
    tag_state = TagState{};
    if (settings.xref && !footnotes::open()) {
        cli::fail_footnotes_unwritable();
        return;
    }
    scan();
    if (settings.xref) footnotes::append_to_output();
}

}  // namespace zet::html
