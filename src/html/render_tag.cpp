#include "html/render_tag.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cli/settings.h"
#include "io/streams.h"

namespace zet::html {
namespace {

enum class Effect {
    write,             // the pattern's text
    preformatted_on,
    preformatted_off,
    link,
    image,
    open_bulleted,
    open_numbered,
    close_list,
    list_item,
};

struct Pattern {
    std::string_view prefix;  // in small letters
    Effect effect;
    std::string_view text = {};
};

constexpr std::string_view line_end = "\r\n";
constexpr std::string_view blank_line = "\r\n\r\n";
constexpr std::string_view definition = "\r\n  ";
constexpr std::string_view rule =
    "\r\n\r\n     ----------------------------------------------------------------------\r\n";

// Keep in this order: the first pattern that begins the tag text wins, so "pre"
// comes before "p" and "/blockquote" needs no guard against "/b".
constexpr std::array<Pattern, 32> patterns = {{
    {"title", Effect::write, line_end},         // 1
    {"/title", Effect::write, blank_line},      // 2
    {"h1", Effect::write, blank_line},          // 3
    {"h2", Effect::write, blank_line},          // 4
    {"h3", Effect::write, blank_line},          // 5
    {"h4", Effect::write, blank_line},          // 6
    {"h5", Effect::write, blank_line},          // 7
    {"h6", Effect::write, blank_line},          // 8
    {"/h1", Effect::write, blank_line},         // 9
    {"/h2", Effect::write, blank_line},         // 10
    {"/h3", Effect::write, blank_line},         // 11
    {"/h4", Effect::write, blank_line},         // 12
    {"/h5", Effect::write, blank_line},         // 13
    {"/h6", Effect::write, blank_line},         // 14
    {"pre", Effect::preformatted_on},           // 15
    {"/pre", Effect::preformatted_off},         // 16
    {"p", Effect::write, blank_line},           // 17
    {"a ", Effect::link},                       // 18
    {"img", Effect::image},                     // 19
    {"blockquote", Effect::write, line_end},    // 20
    {"/blockquote", Effect::write, blank_line}, // 21
    {"br", Effect::write, line_end},            // 22
    {"hr", Effect::write, rule},                // 23
    {"dt", Effect::write, line_end},            // 24
    {"dd", Effect::write, definition},          // 25
    {"ul", Effect::open_bulleted},              // 26
    {"menu", Effect::open_bulleted},            // 27
    {"ol", Effect::open_numbered},              // 28
    {"/ul", Effect::close_list},                // 29
    {"/ol", Effect::close_list},                // 30
    {"/menu", Effect::close_list},              // 31
    {"li", Effect::list_item},                  // 32
}};

// Only patterns that share the tag's first letter can match, and among those
// the table order holds; walking that chain alone instead of all 32 took
// html_txt on the benchmark page from 2.9 to 1.6 times cat's time.
struct PatternChains {
    std::array<std::int8_t, 256> first{};  // per lowercased first byte; -1: none
    std::array<std::int8_t, 32> next{};    // the next pattern with the same first byte
};

constexpr PatternChains chain_patterns() {
    PatternChains chains;
    chains.first.fill(-1);
    for (int i = static_cast<int>(patterns.size()) - 1; i >= 0; --i) {
        auto lead = static_cast<std::uint8_t>(patterns[i].prefix[0]);
        chains.next[i] = chains.first[lead];
        chains.first[lead] = static_cast<std::int8_t>(i);
    }
    return chains;
}

constexpr PatternChains chains = chain_patterns();

constexpr std::uint8_t lowered(std::uint8_t ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<std::uint8_t>(ch + ('a' - 'A')) : ch;
}

bool begins_with(std::string_view tag_text, std::string_view prefix) {
    if (tag_text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowered(static_cast<std::uint8_t>(tag_text[i])) != static_cast<std::uint8_t>(prefix[i]))
            return false;
    return true;
}

const Pattern* match(std::string_view tag_text) {
    if (tag_text.empty()) return nullptr;
    for (int i = chains.first[lowered(static_cast<std::uint8_t>(tag_text[0]))]; i >= 0;
         i = chains.next[i])
        if (begins_with(tag_text, patterns[i].prefix)) return &patterns[i];
    return nullptr;
}

// Bullets per depth 1 to 6; deeper bulleted items reuse the last.
constexpr std::array<std::string_view, 6> bullet_table = {"* ", "+ ", "- ", "= ", "~ ", "> "};

// One format per numbered depth 1 to 14: %d shows the count, %c the byte
// count + 96 (1 gives a, 27 gives "{").
constexpr std::array<std::string_view, 14> item_formats = {
    "%d.  ",                             // 1
    "  %c.  ",                           // 2
    "    (%d)  ",                        // 3
    "      (%c)  ",                      // 4
    "        [%d]  ",                    // 5
    "          [%c]  ",                  // 6
    "            {%d}  ",                // 7
    "              {%c}  ",              // 8
    "                <%d>  ",            // 9
    "                  <%c>  ",          // 10
    "                    -%d-  ",        // 11
    "                      -%c-  ",      // 12
    "                        =%d=  ",    // 13
    "                          =%c=  ",  // 14
};

void put_item_format(std::string_view format, long count) {
    std::size_t field = format.find('%');
    io::put_text(format.substr(0, field));
    if (format[field + 1] == 'd')
        io::put_number(count);
    else
        io::put_byte(static_cast<std::uint8_t>(count + 96));
    io::put_text(format.substr(field + 2));
}

// The list slot of the current depth: depths past deepest_list share its slot.
std::size_t list_slot() {
    return static_cast<std::size_t>(std::min(tag_state.list_depth, deepest_list));
}

void open_list(bool bulleted) {
    ++tag_state.list_depth;
    std::size_t slot = list_slot();
    tag_state.bulleted[slot] = bulleted;
    if (!bulleted) tag_state.item_count[slot] = 0;
}

void close_list() {
    if (tag_state.list_depth > 0) --tag_state.list_depth;
}

void list_item() {
    io::put_text(line_end);
    std::size_t depth = list_slot();
    long count = ++tag_state.item_count[depth];
    if (tag_state.bulleted[depth]) {
        io::put_repeated(static_cast<long>(2 * depth), ' ');
        io::put_text(bullet_table[std::min(depth, bullet_table.size()) - 1]);
    } else if (depth >= 1 && depth <= item_formats.size()) {
        put_item_format(item_formats[depth - 1], count);
    }
}

// " [L:n] " where the tag stood, and "L:n.  <tag text>\n" in the footnote
// file. The tag text ends at a NUL, as the footnote line has no room for one.
void reference(char letter, std::string_view tag_text) {
    if (!settings.xref) return;
    long number = tag_state.next_reference++;
    io::put_text(letter == 'L' ? " [L:" : " [I:");
    io::put_number(number);
    io::put_text("] ");
    if (!tag_state.footnote_file) return;
    if (const void* nul = std::memchr(tag_text.data(), 0, tag_text.size()))
        tag_text = tag_text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - tag_text.data()));
    std::fprintf(tag_state.footnote_file, "%c:%ld.  ", letter, number);
    std::fwrite(tag_text.data(), 1, tag_text.size(), tag_state.footnote_file);
    std::fputc('\n', tag_state.footnote_file);
}

}  // namespace

void render_tag(std::string_view tag_text) {
    const Pattern* pattern = match(tag_text);
    if (!pattern) return;
    switch (pattern->effect) {
    case Effect::write: io::put_text(pattern->text); break;
    case Effect::preformatted_on: tag_state.preformatted = true; break;
    case Effect::preformatted_off: tag_state.preformatted = false; break;
    case Effect::link: reference('L', tag_text); break;
    case Effect::image: reference('I', tag_text); break;
    case Effect::open_bulleted: open_list(true); break;
    case Effect::open_numbered: open_list(false); break;
    case Effect::close_list: close_list(); break;
    case Effect::list_item: list_item(); break;
    }
}

}  // namespace zet::html
