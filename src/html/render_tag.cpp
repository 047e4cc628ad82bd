#include "html/render_tag.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "cli/settings.h"
#include "html/decimal.h"
#include "html/footnotes.h"
#include "io/streams.h"

namespace zet::html {
namespace {

enum class Effect {
    write,  // the pattern's text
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
    {"title", Effect::write, line_end},          // 1
    {"/title", Effect::write, blank_line},       // 2
    {"h1", Effect::write, blank_line},           // 3
    {"h2", Effect::write, blank_line},           // 4
    {"h3", Effect::write, blank_line},           // 5
    {"h4", Effect::write, blank_line},           // 6
    {"h5", Effect::write, blank_line},           // 7
    {"h6", Effect::write, blank_line},           // 8
    {"/h1", Effect::write, blank_line},          // 9
    {"/h2", Effect::write, blank_line},          // 10
    {"/h3", Effect::write, blank_line},          // 11
    {"/h4", Effect::write, blank_line},          // 12
    {"/h5", Effect::write, blank_line},          // 13
    {"/h6", Effect::write, blank_line},          // 14
    {"pre", Effect::preformatted_on},            // 15
    {"/pre", Effect::preformatted_off},          // 16
    {"p", Effect::write, blank_line},            // 17
    {"a ", Effect::link},                        // 18
    {"img", Effect::image},                      // 19
    {"blockquote", Effect::write, line_end},     // 20
    {"/blockquote", Effect::write, blank_line},  // 21
    {"br", Effect::write, line_end},             // 22
    {"hr", Effect::write, rule},                 // 23
    {"dt", Effect::write, line_end},             // 24
    {"dd", Effect::write, definition},           // 25
    {"ul", Effect::open_bulleted},               // 26
    {"menu", Effect::open_bulleted},             // 27
    {"ol", Effect::open_numbered},               // 28
    {"/ul", Effect::close_list},                 // 29
    {"/ol", Effect::close_list},                 // 30
    {"/menu", Effect::close_list},               // 31
    {"li", Effect::list_item},                   // 32
}};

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

// Per position 0 to 2 and byte there (in small letters, 0 past the end of the
// tag text), the patterns still possible: those with that byte there, or
// ended before. The first three bytes of a tag leave one pattern or none,
// mostly none, and only that one is compared. Trying the patterns of the
// tag's first letter in turn instead (11 begin with "/") took render_tag to a
// third of the run on real pages; with these sets it takes an eighth.
using PatternSet = std::uint32_t;  // bit i: patterns[i]
static_assert(patterns.size() <= 32);

constexpr std::array<std::array<PatternSet, 256>, 3> still_possible = [] {
    std::array<std::array<PatternSet, 256>, 3> sets{};
    for (std::size_t at = 0; at < sets.size(); ++at)
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            std::string_view prefix = patterns[i].prefix;
            for (std::size_t ch = 0; ch < 256; ++ch)
                if (prefix.size() <= at || static_cast<std::uint8_t>(prefix[at]) == ch)
                    sets[at][ch] |= PatternSet{1} << i;
        }
    return sets;
}();

const Pattern* match(std::string_view tag_text) {
    PatternSet left = ~PatternSet{0};
    for (std::size_t at = 0; at < still_possible.size(); ++at) {
        auto ch = at < tag_text.size() ? lowered(static_cast<std::uint8_t>(tag_text[at])) : 0;
        left &= still_possible[at][ch];
    }
    for (; left != 0; left &= left - 1) {  // in table order: the first match wins
        const Pattern& pattern = patterns[static_cast<std::size_t>(std::countr_zero(left))];
        if (begins_with(tag_text, pattern.prefix)) return &pattern;
    }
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
    if (depth == 0) return;  // outside any list: the line end alone
    if (tag_state.bulleted[depth]) {
        io::put_repeated(static_cast<long>(2 * depth), ' ');
        io::put_text(bullet_table[std::min(depth, bullet_table.size()) - 1]);
    } else if (depth <= item_formats.size()) {
        put_item_format(item_formats[depth - 1], count);
    }
}

// " [L:n] " where the tag stood, and the footnote line "L:n.  <tag text>".
void reference(char letter, std::string_view tag_text) {
    if (!settings.xref) return;
    long number = tag_state.next_reference++;
    std::string_view digits = decimal_digits(number);
    io::put_text(letter == 'L' ? " [L:" : " [I:");
    io::put_text(digits);
    io::put_text("] ");
    footnotes::add(letter, digits, tag_text);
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
