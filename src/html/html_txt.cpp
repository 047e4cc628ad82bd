#include "html/html_txt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "html/entity.h"
#include "html/footnotes.h"
#include "html/render_tag.h"
#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/streams.h"
#include "run/report.h"
#include "run/settings.h"

namespace zet::html {
namespace {

constexpr bool starts_tag(int ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '/' || ch == '!' ||
           ch == '?' || ch == '>';
}

constexpr std::array<bool, 256> tag_starts = [] {
    std::array<bool, 256> starts{};
    for (int ch = 0; ch < 256; ++ch) starts[ch] = starts_tag(ch);
    return starts;
}();

bool ends_a_comment(std::size_t length, char second_last, char last) {
    return length >= 5 && second_last == '-' && last == '-';
}

// ---- Chunks of plain text --------------------------------------------------

// The bytes that end a run of plain text: "&", "<", backslash, and CR outside
// preformatted text. A LF does not: it is written in the run, as a space
// outside preformatted text, and counted for the spinner.
//
// copy_chunk copies 16 bytes as plain text and says where the stop bytes,
// the LFs and the ">" among them are, bit i for byte i. The copy past the
// first stop is written but not kept: the output position moves only over
// the plain bytes. The ">" spare a second look for the end of a short tag.
constexpr std::size_t chunk_size = 16;

struct ChunkBits {
    unsigned stops;
    unsigned closes;
    io::Bytes16 lfs;  // 0xff at each LF
};

// Sixteen bytes in a few vector operations: with a byte loop and a copy per
// run a page with a tag per 15 bytes took 1.7x the time.
struct PlainText {
    io::Bytes16 cr;           // CR, or inside preformatted text a second "&"
    io::Bytes16 lf_to_space;  // LF xor space, or 0 inside preformatted text

    explicit PlainText(bool preformatted)
        : cr(io::splat(preformatted ? '&' : '\r')),
          lf_to_space(io::splat(preformatted ? 0 : '\n' ^ ' ')) {}

    ChunkBits copy_chunk(const std::uint8_t* in, std::uint8_t* out) const {
        io::Bytes16 bytes = io::load16(in);
        io::Bytes16 lfs = io::equal(bytes, '\n');
        io::store16(out, bytes ^ (lfs & lf_to_space));
        io::Bytes16 stops = io::equal(bytes, '&') | io::equal(bytes, '<') |
                            io::equal(bytes, '\\') | io::equal(bytes, cr);
        return {io::bits_of(stops), io::bits_of(io::equal(bytes, '>')), lfs};
    }
};

// The LFs of the plain text for the spinner.
class LineCount {
  public:
    // The LFs among the first count bytes of the chunk.
    void add(const ChunkBits& bits, unsigned count) {
        static constexpr auto first_bytes = [] {  // 16 times 0xff, then 16 zeros
            std::array<std::uint8_t, 2 * chunk_size> bytes{};
            for (std::size_t i = 0; i < chunk_size; ++i) bytes[i] = 0xff;
            return bytes;
        }();
        lanes_.add(bits.lfs & io::load16(first_bytes.data() + chunk_size - count));
    }

    long total() { return lanes_.total(); }

  private:
    io::LfLanes lanes_;
};

// The first ">" of the bytes, or null.
const std::uint8_t* find_close(const std::uint8_t* bytes, const std::uint8_t* end) {
    for (; end - bytes >= 16; bytes += 16) {
        unsigned mask = io::bits_of(io::equal(io::load16(bytes), '>'));
        if (mask != 0) return bytes + std::countr_zero(mask);
    }
    return static_cast<const std::uint8_t*>(
        std::memchr(bytes, '>', static_cast<std::size_t>(end - bytes)));
}

// ---- Constructs over block ends ----------------------------------------------
// These read the input stream: they take a tag, comment, entity or escape
// that goes on past the end of the input block.

// The next input byte, left unread; end_of_input at the end.
int peek() {
    auto block = io::input_block();
    return block.empty() ? io::end_of_input : block[0];
}

// The text of one tag: its first tag_text_limit bytes, in the caller's buffer.
struct TagText {
    std::string_view head;
    bool ends_a_comment = false;  // "--" before the ">", past the "!--" of an opening
};

// Reads a tag up to its ">" (consumed), or to the end of the input.
TagText read_tag(char (&buffer)[tag_text_limit]) {
    std::size_t kept = 0, length = 0;
    char last[2] = {' ', ' '};
    for (auto block = io::input_block(); !block.empty(); block = io::input_block()) {
        const char* bytes = reinterpret_cast<const char*>(block.data());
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
    return {{buffer, kept}, ends_a_comment(length, last[0], last[1])};
}

// Reads the rest of a comment, up to its "-->" or the end of the input. The
// two dashes count from the ">" of the comment's opening tag on.
void skip_comment() {
    int dashes = 0;  // just before the block, at most 2
    for (auto block = io::input_block(); !block.empty(); block = io::input_block()) {
        const std::uint8_t* start = block.data();
        const std::uint8_t* end = start + block.size();
        auto dashes_before = [&](const std::uint8_t* at) {
            int count = 0;
            for (; count < 2 && at > start && at[-1] == '-'; --at) ++count;
            return count < 2 && at == start ? count + dashes : count;
        };
        for (const std::uint8_t* from = start; from < end;) {
            auto close = static_cast<const std::uint8_t*>(
                std::memchr(from, '>', static_cast<std::size_t>(end - from)));
            if (!close) break;
            if (dashes_before(close) >= 2) {
                io::consume(static_cast<std::size_t>(close + 1 - start));
                return;
            }
            from = close + 1;
        }
        dashes = std::min(dashes_before(end), 2);
        io::consume(block.size());
    }
}

// After a "<" whose tag may go on past the block.
void tag_over_blocks() {
    if (!starts_tag(peek())) {
        io::put_byte('<');
        return;
    }
    char buffer[tag_text_limit];
    TagText text = read_tag(buffer);
    if (text.head.starts_with("!--") && !text.ends_a_comment)
        skip_comment();
    else
        render_tag(text.head);
}

// After a backslash that may begin an escape past the block.
void backslash_over_blocks() {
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

// Scans the input block from io::input.pos, up to its end or to a construct
// that goes on past it, which it leaves to the functions above. The places
// in the input and output blocks stay in locals, written back to the streams
// around calls.
//
// Backslash escapes: backslash, backslash, double quote writes a double quote
// and backslash, backslash, ampersand an ampersand. Any other backslash is
// plain text, and the bytes behind it are scanned as usual, tags and entities
// included ("\<br>" is a backslash and a line break).
template <bool verbose>
void scan_block() {
    auto block = io::input_block();
    const std::uint8_t* at = block.data();
    const std::uint8_t* const end = at + block.size();
    std::uint8_t* out = io::output.pos;
    std::uint8_t* const room_end = io::output.limit - 2 * chunk_size;  // room for a chunk and more
    bool preformatted = tag_state.preformatted;
    PlainText plain(preformatted);
    LineCount lines;
    // What takes the construct that goes on past the block, from where.
    void (*over_blocks)() = nullptr;
    for (;;) {
        if (out > room_end) {
            io::output.pos = out;
            io::flush_output();
            out = io::output.pos;
        }
        ChunkBits bits;
        const std::uint8_t* chunk = at;
        if (static_cast<std::size_t>(end - at) >= chunk_size) {
            bits = plain.copy_chunk(at, out);
            if (bits.stops == 0) {
                if (verbose) lines.add(bits, chunk_size);
                at += chunk_size;
                out += chunk_size;
                continue;
            }
        } else {  // the last bytes of the block, and a stop behind them
            if (at == end) break;
            std::uint8_t tail[chunk_size] = {};
            std::memcpy(tail, at, static_cast<std::size_t>(end - at));
            tail[end - at] = '<';
            bits = plain.copy_chunk(tail, out);
            if (std::countr_zero(bits.stops) == end - at) {
                if (verbose) lines.add(bits, static_cast<unsigned>(end - at));
                out += end - at;
                at = end;
                break;
            }
        }
        auto before = static_cast<unsigned>(std::countr_zero(bits.stops));
        if (verbose) lines.add(bits, before);
        at += before;
        out += before;
        if (*at == '<') {
            const std::uint8_t* text = at + 1;
            if (text < end && !tag_starts[*text]) {
                *out++ = '<';
                ++at;
                continue;
            }
            const std::uint8_t* close;
            if (unsigned closes = bits.closes >> before)
                close = at + std::countr_zero(closes);
            else if (chunk + chunk_size <= end)
                close = find_close(chunk + chunk_size, end);
            else
                close = nullptr;
            if (!close) {
                over_blocks = tag_over_blocks;
                at = text;
                break;
            }
            auto length = static_cast<std::size_t>(close - text);
            at = close + 1;
            if (text[0] == '!' && length >= 3 && text[1] == '-' && text[2] == '-' &&
                !ends_a_comment(length, static_cast<char>(close[-2]),
                                static_cast<char>(close[-1]))) {
                over_blocks = skip_comment;
                break;
            }
            out = render_tag(
                {reinterpret_cast<const char*>(text), std::min(length, tag_text_limit)}, out);
            if (tag_state.preformatted != preformatted) {
                preformatted = tag_state.preformatted;
                plain = PlainText(preformatted);
            }
        } else if (*at == '&') {
            auto entity = decode_entity({at + 1, end}, out);
            if (!entity) {
                over_blocks = [] { decode_entity(); };
                ++at;
                break;
            }
            at += 1 + entity->taken;
            out += entity->written;
        } else if (*at == '\\') {
            if (end - at < 3) {
                over_blocks = backslash_over_blocks;
                ++at;
                break;
            }
            bool escape = at[1] == '\\' && (at[2] == '"' || at[2] == '&');
            *out++ = escape ? at[2] : '\\';
            at += escape ? 3 : 1;
        } else {  // a CR outside preformatted text
            ++at;
        }
    }
    io::output.pos = out;
    io::consume(static_cast<std::size_t>(at - io::input.pos));
    if (over_blocks) over_blocks();
    if (verbose) io::progress_ticks(lines.total());
}

// The main loop: a block at a time, runs of plain text and an action at each
// byte that ends one.
void scan() {
    bool verbose = io::spinner_on;
    while (!io::input_block().empty()) {
        if (verbose)
            scan_block<true>();
        else
            scan_block<false>();
    }
}

}  // namespace

// Copies text, a line end as one space outside preformatted text, decodes
// entities and two backslash escapes, and hands every tag to render_tag. With
// xref on, the footnote list follows the text.
void html_txt() {
    tag_state = TagState{};
    if (settings.xref && !footnotes::open()) {
        fail_footnotes_unwritable();
        return;
    }
    scan();
    if (settings.xref) footnotes::append_to_output();
}

}  // namespace zet::html
