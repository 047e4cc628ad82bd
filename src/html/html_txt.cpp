#include "html/html_txt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/report.h"
#include "cli/settings.h"
#include "html/entities.h"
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

constexpr bool is_letter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
constexpr bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
constexpr bool is_hex_digit(int ch) {
    return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
constexpr char lowered(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

// ---- Entities --------------------------------------------------------------
//
// An entity is "&", a name of 1 to 11 bytes, ";". The name is read one byte at
// a time, each byte taken only when it can continue a name:
//
//   start --#--> hash --x/X--> hex_mark --hex--> hex (--hex--> hex)
//     |            \--digit--> decimal (--digit--> decimal)
//     \--letter--> named (--letter or digit--> named)
//
// A ";" after decimal, hex or named ends the entity. Any other byte, the end of
// the input or a twelfth name byte leaves the "&" and the name as plain text;
// the byte that did not fit is scanned as usual.

enum class NameState { start, hash, hex_mark, decimal, hex, named, rejected };

constexpr NameState next_state(NameState state, int ch) {
    switch (state) {
    case NameState::start:
        if (ch == '#') return NameState::hash;
        return is_letter(ch) ? NameState::named : NameState::rejected;
    case NameState::hash:
        if (ch == 'x' || ch == 'X') return NameState::hex_mark;
        return is_digit(ch) ? NameState::decimal : NameState::rejected;
    case NameState::hex_mark:
    case NameState::hex: return is_hex_digit(ch) ? NameState::hex : NameState::rejected;
    case NameState::decimal: return is_digit(ch) ? NameState::decimal : NameState::rejected;
    case NameState::named:
        return is_letter(ch) || is_digit(ch) ? NameState::named : NameState::rejected;
    case NameState::rejected: break;
    }
    return NameState::rejected;
}

constexpr std::size_t entity_name_limit = 11;

// The value of the digits, or 256 for any value above 255.
int numeric_value(std::string_view digits, int base) {
    int value = 0;
    for (char ch : digits) {
        int digit = is_digit(ch) ? ch - '0' : lowered(ch) - 'a' + 10;
        value = std::min(value * base + digit, 256);
    }
    return value;
}

// The byte a well-formed entity stands for, or -1 when it stands for nothing.
// "&amp;" and "&quot;" are kept so that what txt_html writes comes back.
int entity_byte(std::string_view name, NameState state) {
    if (state == NameState::decimal || state == NameState::hex) {
        int value = state == NameState::decimal ? numeric_value(name.substr(1), 10)
                                                : numeric_value(name.substr(2), 16);
        return value >= 1 && value <= 255 ? value : -1;
    }
    char small[entity_name_limit];
    for (std::size_t i = 0; i < name.size(); ++i) small[i] = lowered(name[i]);
    std::string_view lower(small, name.size());
    if (lower == "lt") return '<';
    if (lower == "gt") return '>';
    if (lower == "amp") return '&';
    if (lower == "quot") return '"';
    for (std::size_t i = 0; i < entity_names.size(); ++i)
        if (entity_names[i] == name) return first_entity_code + static_cast<int>(i);
    for (std::size_t i = 0; i < entity_names.size(); ++i)
        if (entity_names[i] == lower) return first_entity_code + static_cast<int>(i);
    return -1;
}

// After an "&".
void entity() {
    char name[entity_name_limit];
    std::size_t length = 0;
    NameState state = NameState::start;
    for (;;) {
        int ch = peek();
        if (ch == ';' && (state == NameState::decimal || state == NameState::hex ||
                          state == NameState::named)) {
            io::consume(1);
            int byte = entity_byte(std::string_view(name, length), state);
            if (byte >= 0) io::put_byte(static_cast<std::uint8_t>(byte));
            return;
        }
        NameState next = next_state(state, ch);
        if (next == NameState::rejected || length == entity_name_limit) {
            io::put_byte('&');
            io::put_bytes(reinterpret_cast<const std::uint8_t*>(name), length);
            return;
        }
        name[length++] = static_cast<char>(ch);
        state = next;
        io::consume(1);
    }
}

// ---- Tags ------------------------------------------------------------------

constexpr bool starts_tag(int ch) {
    return is_letter(ch) || ch == '/' || ch == '!' || ch == '?' || ch == '>';
}

// The text of one tag: its first tag_text_limit bytes, a view into the input
// block when the whole tag lies in it, else a copy in the caller's buffer.
struct TagText {
    std::string_view head;
    std::size_t length = 0;      // all the bytes before the ">"
    char last[2] = {' ', ' '};  // the last two of them
};

void note_last_bytes(TagText& text, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = count > 2 ? count - 2 : 0; i < count; ++i) {
        text.last[0] = text.last[1];
        text.last[1] = static_cast<char>(bytes[i]);
    }
}

// Reads a tag up to its ">" (consumed), or to the end of the input.
TagText read_tag(char (&buffer)[tag_text_limit]) {
    TagText text;
    auto block = io::input_block();
    if (const void* close = std::memchr(block.data(), '>', block.size())) {
        text.length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - block.data());
        text.head = {reinterpret_cast<const char*>(block.data()), std::min(text.length, tag_text_limit)};
        note_last_bytes(text, block.data(), text.length);
        io::consume(text.length + 1);
        return text;
    }
    std::size_t kept = 0;
    for (; !block.empty(); block = io::input_block()) {
        const void* close = std::memchr(block.data(), '>', block.size());
        auto count = close ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) -
                                                      block.data())
                           : block.size();
        std::size_t take = std::min(count, tag_text_limit - kept);
        std::memcpy(buffer + kept, block.data(), take);
        kept += take;
        text.length += count;
        note_last_bytes(text, block.data(), count);
        io::consume(close ? count + 1 : count);
        if (close) break;
    }
    text.head = {buffer, kept};
    return text;
}

// A comment, "<!--" to "-->", writes nothing, whatever tags it holds.
bool is_open_comment(const TagText& text) {
    bool closed = text.length >= 5 && text.last[0] == '-' && text.last[1] == '-';
    return text.head.starts_with("!--") && !closed;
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
constexpr std::array<bool, 256> special_bytes(bool preformatted) {
    std::array<bool, 256> special{};
    special['\n'] = special['&'] = special['<'] = special['\\'] = true;
    special['\r'] = !preformatted;
    return special;
}

constexpr std::array<bool, 256> text_special = special_bytes(false);
constexpr std::array<bool, 256> preformatted_special = special_bytes(true);

void scan() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        const auto& special = tag_state.preformatted ? preformatted_special : text_special;
        std::size_t run = 0;
        while (run < block.size() && !special[block[run]]) ++run;
        io::put_bytes(block.data(), run);
        if (run == block.size()) {
            io::consume(run);
            continue;
        }
        io::consume(run + 1);
        switch (block[run]) {
        case '\n':
            io::put_byte(tag_state.preformatted ? '\n' : ' ');
            if (settings.verbose) io::progress_tick();
            break;
        case '\r': break;  // outside preformatted text only
        case '&': entity(); break;
        case '<': tag(); break;
        case '\\': backslash(); break;
        }
    }
}

// ---- Footnotes -------------------------------------------------------------

// Copies the footnote file after the heading, each LF as CR LF. Reports a
// footnote line that could not be written, and a file that cannot be read.
void append_footnotes(std::FILE* file) {
    if (std::fflush(file) != 0 || std::ferror(file)) {
        cli::report_footnotes_unwritable();
        return;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        cli::report_footnotes_unreadable();
        return;
    }
    io::put_text("\r\n\r\n========== FOOTNOTES ==========\r\n");
    std::uint8_t buffer[16 * 1024];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) {
        const std::uint8_t* pos = buffer;
        const std::uint8_t* end = buffer + got;
        while (const void* lf = std::memchr(pos, '\n', static_cast<std::size_t>(end - pos))) {
            auto line_end = static_cast<const std::uint8_t*>(lf);
            io::put_bytes(pos, static_cast<std::size_t>(line_end - pos));
            io::put_text("\r\n");
            pos = line_end + 1;
        }
        io::put_bytes(pos, static_cast<std::size_t>(end - pos));
    }
    if (std::ferror(file)) cli::report_footnotes_unreadable();
}

}  // namespace

// Copies text, a line end as one space outside preformatted text, decodes
// entities and two backslash escapes, and hands every tag to render_tag. With
// xref on, the footnote lines gather in a private temporary file (exclusive,
// already unlinked, so never followed and never left behind) and follow the
// text under the FOOTNOTES heading.
void html_txt() {
    tag_state = TagState{};
    if (settings.xref) {
        tag_state.footnote_file = std::tmpfile();
        if (!tag_state.footnote_file) {
            cli::report_footnotes_unwritable();
            return;
        }
    }
    scan();
    if (!settings.xref) return;
    append_footnotes(tag_state.footnote_file);
    std::fclose(tag_state.footnote_file);
    tag_state.footnote_file = nullptr;
}

}  // namespace zet::html
