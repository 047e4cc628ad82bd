#include "html/html_txt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "html/charset.h"
#include "html/entity.h"
#include "html/footnotes.h"
#include "html/render_tag.h"
#include "html/tag_text.h"
#include "html/text_bytes.h"
#include "html/utf8.h"
#include "html/utf8_entity.h"
#include "io/ascii.h"
#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/streams.h"
#include "run/report.h"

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

// A tag text that begins "!--" opens a comment that goes on past its ">",
// unless it is an empty comment ("<!-->", "<!--->") or, five bytes or more,
// ends in "--" itself.
bool comment_goes_on(std::string_view head, std::size_t length, char second_last, char last) {
    if (!head.starts_with("!--")) return false;
    if (length == 3 || (length == 4 && head[3] == '-')) return false;
    return !(length >= 5 && second_last == '-' && last == '-');
}

// Does the tag text begin with the name, in any case, followed by a blank
// or "/" or the tag's end?
bool begins_with_name(std::string_view text, std::string_view name) {
    if (text.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (io::lowered(static_cast<std::uint8_t>(text[i])) != static_cast<std::uint8_t>(name[i]))
            return false;
    return text.size() == name.size() || is_tag_blank(text[name.size()]) ||
           text[name.size()] == '/';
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

// Sixteen bytes in a few vector operations, stops or not: less time than a byte
// loop with a copy per run even on a page dense with tags (docs/benchmarks.md).
// With high_stops (the bytes from 128 on are written otherwise than as
// read), they stop a run too.
template <bool high_stops>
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
        if constexpr (high_stops) stops = stops | io::at_least(bytes, 0x80);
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

// The text of one tag: its first bytes, in the caller's buffer.
using TagBuffer = char[footnote_text_limit + 1];
struct TagText {
    std::string_view head;
    bool comment_goes_on = false;
    Href href = Href::read_from_text;  // told when the head is not the whole tag
};

// Reads a tag up to its ">" (consumed), or to the end of the input.
TagText read_tag(TagBuffer& buffer) {
    std::size_t kept = 0, length = 0;
    char last[2] = {' ', ' '};
    HrefFinder href;  // the attributes, after the tag text's first byte
    for (auto block = io::input_block(); !block.empty(); block = io::input_block()) {
        const char* bytes = reinterpret_cast<const char*>(block.data());
        const void* close = std::memchr(bytes, '>', block.size());
        auto count = close ? static_cast<std::size_t>(static_cast<const char*>(close) - bytes)
                           : block.size();
        std::size_t take = std::min(count, sizeof buffer - kept);
        std::memcpy(buffer + kept, bytes, take);
        std::size_t first = length == 0 && count > 0 ? 1 : 0;
        href.feed({bytes + first, count - first});
        kept += take;
        length += count;
        for (std::size_t i = count > 2 ? count - 2 : 0; i < count; ++i) {
            last[0] = last[1];
            last[1] = bytes[i];
        }
        io::consume(close ? count + 1 : count);
        if (close) break;
    }
    std::string_view head(buffer, kept);
    return {head, comment_goes_on(head, length, last[0], last[1]),
            kept == length ? Href::read_from_text : (href.found() ? Href::present : Href::absent)};
}

// Reads up to the next ">" (consumed), or to the end of the input.
void skip_tag_rest() {
    for (auto block = io::input_block(); !block.empty(); block = io::input_block()) {
        const void* close = std::memchr(block.data(), '>', block.size());
        if (close) {
            io::consume(
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - block.data()) +
                1);
            return;
        }
        io::consume(block.size());
    }
}

// Skips what a script or style element holds, the content a browser never
// shows: up to its end tag, closing ("</script", any case, then a blank, "/"
// or ">"), and through that tag's ">"; or to the end of the input.
void skip_raw_text(std::string_view closing) {
    std::size_t matched = 0;  // bytes of closing matched just before at
    for (auto block = io::input_block(); !block.empty(); block = io::input_block()) {
        const std::uint8_t* const start = block.data();
        const std::uint8_t* const end = start + block.size();
        for (const std::uint8_t* at = start; at < end;) {
            if (matched == 0) {
                at = static_cast<const std::uint8_t*>(
                    std::memchr(at, '<', static_cast<std::size_t>(end - at)));
                if (!at) break;
                matched = 1;
                ++at;
            } else if (matched == closing.size()) {
                if (is_tag_blank(*at) || *at == '/' || *at == '>') {
                    io::consume(static_cast<std::size_t>(at - start));
                    skip_tag_rest();
                    return;
                }
                matched = 0;  // this byte is looked at again: it may be a "<"
            } else if (io::lowered(*at) == static_cast<std::uint8_t>(closing[matched])) {
                ++matched;
                ++at;
            } else {
                matched = 0;
            }
        }
        io::consume(block.size());
    }
}

void skip_script() { skip_raw_text("</script"); }
void skip_style() { skip_raw_text("</style"); }

// The skip of the element whose start tag this is, or null.
using Skip = void (*)();
[[gnu::noinline]] Skip raw_text_skip_of_s(std::string_view tag_text) {
    if (begins_with_name(tag_text, "script")) return skip_script;
    if (begins_with_name(tag_text, "style")) return skip_style;
    return nullptr;
}

// Most tags begin with another letter, and leave at once.
[[gnu::always_inline]] inline Skip raw_text_skip(std::string_view tag_text) {
    if (tag_text.size() < 5 || (tag_text[0] | 0x20) != 's') return nullptr;
    char second = static_cast<char>(tag_text[1] | 0x20);
    return second == 'c' || second == 't' ? raw_text_skip_of_s(tag_text) : nullptr;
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
    TagBuffer buffer;
    TagText text = read_tag(buffer);
    if (text.comment_goes_on)
        skip_comment();
    else if (Skip skip = raw_text_skip(text.head))
        skip();
    else
        render_tag(text.head, text.href);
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

// Where the scan stands in the input block and in the output block. The
// places stay in locals, written back to the streams around calls.
struct Place {
    const std::uint8_t* at;
    std::uint8_t* out;
};

// A stop byte at place.at, or the end of the block there.
struct Stop {
    Place place;
    bool found;                // false at the end of the block
    unsigned closes;           // the ">" of the chunk from the stop on, bit 0 the stop
    const std::uint8_t* rest;  // past the chunk: where a longer tag looks for its ">"
};

// What a stop's action leaves: the next places, and the function that takes a
// construct going on past the block from there (null to scan on).
struct Step {
    Place place;
    void (*over_blocks)() = nullptr;
};

// Room for a chunk and more at out, which stands for io::output.pos: out is
// at most room_end.
std::uint8_t* room_for_chunk(std::uint8_t* out, const std::uint8_t* room_end) {
    if (out <= room_end) return out;
    io::output.pos = out;
    io::flush_output();
    return io::output.pos;
}

// The run of plain text and the actions at its stops are always inlined into
// the loop of scan_block: as calls they pass the places through memory
// (docs/benchmarks.md).

// Copies plain text from place up to the first stop byte or the end of the
// block, a chunk at a time; the last bytes go through a chunk with a stop
// behind them.
template <bool verbose, bool high_stops>
[[gnu::always_inline]] inline Stop copy_plain(Place place, const std::uint8_t* end,
                                              const std::uint8_t* room_end,
                                              const PlainText<high_stops>& plain,
                                              LineCount& lines) {
    for (;; place.at += chunk_size, place.out += chunk_size) {
        place.out = room_for_chunk(place.out, room_end);
        ChunkBits bits;
        if (end - place.at >= static_cast<std::ptrdiff_t>(chunk_size)) {
            bits = plain.copy_chunk(place.at, place.out);
            if (bits.stops == 0) {
                if (verbose) lines.add(bits, chunk_size);
                continue;
            }
            auto before = static_cast<unsigned>(std::countr_zero(bits.stops));
            if (verbose) lines.add(bits, before);
            return {{place.at + before, place.out + before}, true, bits.closes >> before,
                    place.at + chunk_size};
        }
        auto left = static_cast<unsigned>(end - place.at);
        std::uint8_t tail[chunk_size] = {};
        std::memcpy(tail, place.at, left);
        tail[left] = '<';
        bits = plain.copy_chunk(tail, place.out);
        auto before = static_cast<unsigned>(std::countr_zero(bits.stops));
        if (verbose) lines.add(bits, before);
        return {{place.at + before, place.out + before}, before < left, bits.closes >> before, end};
    }
}

// At "<": a tag up to its ">" goes to render_tag, a comment is skipped, and a
// "<" that begins no tag is text.
[[gnu::always_inline]] inline Step at_tag(const Stop& stop, const std::uint8_t* end) {
    auto [at, out] = stop.place;
    const std::uint8_t* text = at + 1;
    if (text < end && !tag_starts[*text]) {
        *out = '<';
        return {{text, out + 1}};
    }
    const std::uint8_t* close =
        stop.closes != 0 ? at + std::countr_zero(stop.closes) : find_close(stop.rest, end);
    if (!close) return {{text, out}, tag_over_blocks};
    std::string_view tag_text(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(close - text));
    if (text[0] == '!' && comment_goes_on(tag_text, tag_text.size(), static_cast<char>(close[-2]),
                                          static_cast<char>(close[-1])))
        return {{close + 1, out}, skip_comment};
    if (Skip skip = raw_text_skip(tag_text)) return {{close + 1, out}, skip};
    out = render_closed_tag(tag_text, out);
    return {{close + 1, out}};
}

// At "&": an entity decoded, or the "&" and the bytes read as text.
[[gnu::always_inline]] inline Step at_entity(Place place, const std::uint8_t* end) {
    auto [at, out] = place;
    if (tag_state.utf8_output) {
        auto entity = decode_utf8_entity({at + 1, end}, out);
        if (!entity) return {{at + 1, out}, [] { decode_utf8_entity(); }};
        return {{at + 1 + entity->taken, out + entity->written}};
    }
    auto entity = decode_entity({at + 1, end}, out);
    if (!entity) return {{at + 1, out}, [] { decode_entity(); }};
    return {{at + 1 + entity->taken, out + entity->written}};
}

// At a backslash: backslash, backslash, double quote writes a double quote
// and backslash, backslash, ampersand an ampersand. Any other backslash is
// plain text, and the bytes behind it are scanned as usual, tags and entities
// included ("\<br>" is a backslash and a line break).
[[gnu::always_inline]] inline Step at_backslash(Place place, const std::uint8_t* end) {
    auto [at, out] = place;
    if (end - at < 3) return {{at + 1, out}, backslash_over_blocks};
    bool escape = at[1] == '\\' && (at[2] == '"' || at[2] == '&');
    *out = escape ? at[2] : '\\';
    return {{at + (escape ? 3 : 1), out + 1}};
}

// After the first byte of a UTF-8 sequence that goes on past the block.
void high_over_blocks() {
    auto bytes = io::peek_input(4);
    int length = utf8_sequence(bytes.data(), bytes.size());
    if (length > 0) {
        io::put_bytes(bytes.data(), static_cast<std::size_t>(length));
        io::consume(static_cast<std::size_t>(length));
        return;
    }
    std::uint8_t text[4];
    io::put_bytes(text, io::encode_character(windows_1252(bytes[0]), text));
    io::consume(1);
}

// At a byte from 128 on, when they are not written as read: a valid UTF-8
// sequence as it is (when the page is UTF-8), any other byte as its
// windows-1252 character.
[[gnu::always_inline]] inline Step at_high(Place place, const std::uint8_t* end) {
    auto [at, out] = place;
    if (tag_state.text_bytes == TextBytes::utf8_checked) {
        int length = utf8_sequence(at, static_cast<std::size_t>(end - at));
        if (length < 0) return {{at, out}, high_over_blocks};
        if (length > 0) {
            std::memcpy(out, at, static_cast<std::size_t>(length));
            return {{at + length, out + length}};
        }
    }
    return {{at + 1, out + io::encode_character(windows_1252(*at), out)}};
}

// At a CR outside preformatted text: dropped.
Step at_cr(Place place) { return {{place.at + 1, place.out}}; }

// Scans the input block from io::input.pos, up to its end or to a construct
// that goes on past it, which it leaves to the functions above.
template <bool verbose, bool high_stops>
void scan_block() {
    auto block = io::input_block();
    const std::uint8_t* const end = block.data() + block.size();
    Place place{block.data(), io::output.pos};
    const std::uint8_t* const room_end = io::output.limit - 2 * chunk_size;
    bool preformatted = tag_state.preformatted;
    PlainText<high_stops> plain(preformatted);
    LineCount lines;
    Step step;
    for (;;) {
        Stop stop = copy_plain<verbose, high_stops>(place, end, room_end, plain, lines);
        if (!stop.found) {
            step = {stop.place};
            break;
        }
        switch (*stop.place.at) {
        case '<':
            step = at_tag(stop, end);
            if (tag_state.preformatted != preformatted) {
                preformatted = tag_state.preformatted;
                plain = PlainText<high_stops>(preformatted);
            }
            break;
        case '&': step = at_entity(stop.place, end); break;
        case '\\': step = at_backslash(stop.place, end); break;
        default:
            step = *stop.place.at == '\r' ? at_cr(stop.place) : at_high(stop.place, end);
            break;
        }
        if (step.over_blocks) break;
        place = step.place;
    }
    io::output.pos = step.place.out;
    io::consume(static_cast<std::size_t>(step.place.at - io::input.pos));
    if (step.over_blocks) step.over_blocks();
    if (verbose) io::progress_ticks(lines.total());
}

// The main loop: a block at a time, runs of plain text and an action at each
// byte that ends one.
void scan() {
    bool verbose = io::spinner_on;
    bool high = tag_state.text_bytes != TextBytes::as_read;
    while (!io::input_block().empty()) {
        if (high)
            verbose ? scan_block<true, true>() : scan_block<false, true>();
        else
            verbose ? scan_block<true, false>() : scan_block<false, false>();
    }
}

// Without -u, a look at the first 1024 bytes for a charset; with it, the
// first 4096 tell a page that declares none.
constexpr std::size_t utf8_sniff_size = 4096;

// Are the bytes valid UTF-8? A sequence that the end cuts counts as valid,
// unless the bytes are the whole input (whole).
bool begins_valid_utf8(std::span<const std::uint8_t> bytes, bool whole) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        int length = utf8_sequence(bytes.data() + at, bytes.size() - at);
        if (length == 0 || (length < 0 && whole)) return false;
        if (length < 0) return true;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace

// Copies text, a line end as one space outside preformatted text, decodes
// entities and two backslash escapes, and hands every tag to render_tag. With
// xref on, the footnote list follows the text.
void html_txt(bool xref, bool utf8) {
    tag_state = TagState{};
    tag_state.xref = xref;
    auto head = io::peek_input(utf8_sniff_size + 1);
    Declared declared = declared_charset(head);
    tag_state.utf8_output = utf8 || declared == Declared::utf8;
    if (utf8) {
        bool whole = head.size() <= utf8_sniff_size;
        bool is_utf8 =
            declared == Declared::utf8 ||
            (declared == Declared::nothing &&
             begins_valid_utf8(head.first(std::min(head.size(), utf8_sniff_size)), whole));
        tag_state.text_bytes = is_utf8 ? TextBytes::utf8_checked : TextBytes::windows_1252;
        if (head.size() >= 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf)
            io::consume(3);
    }
    if (xref) footnotes::open();
    scan();
    if (xref) footnotes::append_to_output();
}

}  // namespace zet::html
