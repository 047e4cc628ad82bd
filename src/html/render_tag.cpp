#include "html/render_tag.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "cli/settings.h"
#include "html/footnotes.h"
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

constexpr std::uint8_t lowered(std::uint8_t ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<std::uint8_t>(ch + ('a' - 'A')) : ch;
}

// The first 16 bytes of a text, zero-padded, as two words: a tag text (in
// small letters) begins with a pattern when it equals it under the pattern's
// mask. Two masked compares instead of a byte loop per pattern, and only the
// patterns of the tag's first letter, in table order: together they took
// html_txt on the benchmark page from 7.0 to 4.6 times cat's time.
struct Head {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

struct PatternHead {
    Head bytes;
    Head mask;
};

constexpr std::array<PatternHead, patterns.size()> pattern_heads = [] {
    std::array<PatternHead, patterns.size()> heads{};
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::array<std::uint8_t, 16> bytes{}, mask{};
        for (std::size_t at = 0; at < patterns[i].prefix.size(); ++at) {
            bytes[at] = static_cast<std::uint8_t>(patterns[i].prefix[at]);
            mask[at] = 0xff;
        }
        heads[i] = {std::bit_cast<Head>(bytes), std::bit_cast<Head>(mask)};
    }
    return heads;
}();

// A-Z to a-z in every byte of a word at once, every other byte unchanged.
constexpr std::uint64_t lowered_word(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
    std::uint64_t seven_bits = word & ~tops;
    std::uint64_t from_a = seven_bits + ones * (0x80 - 'A');     // top bit: at least 'A'
    std::uint64_t past_z = seven_bits + ones * (0x80 - 'Z' - 1); // top bit: above 'Z'
    std::uint64_t capitals = from_a & ~past_z & ~word & tops;
    return word | (capitals >> 2);
}

template <class Word>
std::uint64_t load(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The head of a tag text, read by whole, overlapping loads: copying its bytes
// into a buffer and loading that stalled on every tag (a third of render_tag).
Head head_of(std::string_view tag_text) {
    const char* text = tag_text.data();
    std::size_t size = tag_text.size();
    Head head;
    if constexpr (std::endian::native != std::endian::little) {
        std::array<std::uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), text, std::min(size, bytes.size()));
        head = std::bit_cast<Head>(bytes);
    } else if (size >= 16) {
        head = {load<std::uint64_t>(text), load<std::uint64_t>(text + 8)};
    } else if (size > 8) {
        head = {load<std::uint64_t>(text), load<std::uint64_t>(text + size - 8) >> (8 * (16 - size))};
    } else if (size == 8) {
        head.low = load<std::uint64_t>(text);
    } else if (size >= 4) {
        head.low = load<std::uint32_t>(text) | load<std::uint32_t>(text + size - 4) << (8 * (size - 4));
    } else if (size >= 2) {
        head.low = load<std::uint16_t>(text) | load<std::uint16_t>(text + size - 2) << (8 * (size - 2));
    } else if (size == 1) {
        head.low = static_cast<std::uint8_t>(text[0]);
    }
    return {lowered_word(head.low), lowered_word(head.high)};
}

// Per position 0 to 2 of the head and byte there, the patterns still
// possible: those with that byte at that position, or ended before it. The
// first three bytes of a tag leave one pattern or none, mostly none, and its
// masked compare decides; walking every pattern of the tag's first letter
// instead (11 of them begin with "/") cost a third of the time on real pages.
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
    Head head = head_of(tag_text);
    auto bytes = std::bit_cast<std::array<std::uint8_t, 16>>(head);
    PatternSet left = still_possible[0][bytes[0]] & still_possible[1][bytes[1]] &
                      still_possible[2][bytes[2]];
    for (; left != 0; left &= left - 1) {  // in table order: the first match wins
        const PatternHead& pattern = pattern_heads[static_cast<std::size_t>(std::countr_zero(left))];
        if ((head.low & pattern.mask.low) == pattern.bytes.low &&
            (head.high & pattern.mask.high) == pattern.bytes.high)
            return &patterns[static_cast<std::size_t>(std::countr_zero(left))];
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
    if (tag_state.bulleted[depth]) {
        io::put_repeated(static_cast<long>(2 * depth), ' ');
        io::put_text(bullet_table[std::min(depth, bullet_table.size()) - 1]);
    } else if (depth >= 1 && depth <= item_formats.size()) {
        put_item_format(item_formats[depth - 1], count);
    }
}

// " [L:n] " where the tag stood, and the footnote line "L:n.  <tag text>".
void reference(char letter, std::string_view tag_text) {
    if (!settings.xref) return;
    long number = tag_state.next_reference++;
    io::put_text(letter == 'L' ? " [L:" : " [I:");
    io::put_number(number);
    io::put_text("] ");
    footnotes::add(letter, number, tag_text);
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
