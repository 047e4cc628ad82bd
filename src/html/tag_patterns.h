#pragma once
// The patterns that render_tag matches a tag text against, and the tables
// that pick a tag text's first candidate pattern from its first two bytes.
// In a header, so that the scanner looks a tag up inline: most tags begin no
// pattern and need no call.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/ascii.h"

namespace zet::html::tag_table {

using io::lowered;

enum class Effect {
    write,       // the pattern's text
    word_break,  // a space
    preformatted_on,
    preformatted_off,  // and a space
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
    bool whole_name = false;  // the tag text goes on with a blank or "/", or ends
};

// The short texts with 16 readable bytes each, so that write copies any of
// them with one 16-byte store, not a memcpy call per tag (docs/benchmarks.md).
inline constexpr std::size_t short_text = 16;
inline constexpr char line_end_bytes[short_text] = "\r\n";
inline constexpr char blank_line_bytes[short_text] = "\r\n\r\n";
inline constexpr char definition_bytes[short_text] = "\r\n  ";
inline constexpr std::string_view line_end(line_end_bytes, 2);
inline constexpr std::string_view blank_line(blank_line_bytes, 4);
inline constexpr std::string_view definition(definition_bytes, 4);
inline constexpr std::string_view rule =
    "\r\n\r\n     ----------------------------------------------------------------------\r\n";

// Keep in this order: the first pattern that begins the tag text wins, so "pre"
// comes before "p" and "/blockquote" needs no guard against "/b". A link is
// "a" and any blank, so that a tag written over several lines is one too.
inline constexpr std::array<Pattern, 36> tag_patterns = {{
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
    {"a\t", Effect::link},                       // 18
    {"a\n", Effect::link},                       // 18
    {"a\r", Effect::link},                       // 18
    {"a\f", Effect::link},                       // 18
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

// Block and table tags that none of the patterns above catches: each, opening
// or closing, writes a space, so that the words on either side stay apart
// ("</td></tr><tr><td>") as a browser shows them. No name begins another
// whole, so their order is free: the most frequent on the pages under
// /usr/share/doc come first, as a tag tries the names of its first two bytes
// in this order.
inline constexpr std::array<std::string_view, 26> block_names = {
    "td",      "tr",      "div",   "th",      "table",  "tbody",    "summary",
    "details", "section", "dl",    "center",  "header", "form",     "thead",
    "address", "article", "aside", "caption", "dialog", "fieldset", "figcaption",
    "figure",  "footer",  "main",  "nav",     "tfoot",
};

inline constexpr std::size_t longest_block_name = 10;

inline constexpr auto closing_block_names = [] {
    std::array<std::array<char, longest_block_name + 1>, block_names.size()> names{};
    for (std::size_t i = 0; i < block_names.size(); ++i) {
        if (block_names[i].size() > longest_block_name) throw "a block name too long";
        names[i][0] = '/';
        std::copy(block_names[i].begin(), block_names[i].end(), names[i].begin() + 1);
    }
    return names;
}();

// The tag patterns, then the block names as whole names, opening and closing.
inline constexpr auto patterns = [] {
    std::array<Pattern, tag_patterns.size() + 2 * block_names.size()> all{};
    std::size_t count = 0;
    for (const Pattern& pattern : tag_patterns) all[count++] = pattern;
    for (std::string_view name : block_names) all[count++] = {name, Effect::word_break, {}, true};
    for (std::size_t i = 0; i < block_names.size(); ++i) {
        std::string_view closing(closing_block_names[i].data(), block_names[i].size() + 1);
        all[count++] = {closing, Effect::word_break, {}, true};
    }
    return all;
}();

// Matching looks at the first two bytes of the tag text once: they pick the
// first pattern that can begin it, and patterns with the same first two bytes
// follow it in table order (pre, then p). Only the bytes past the second are
// compared, rather than trying the patterns of the first letter in turn, which
// made render_tag a third of the run on real pages.
inline constexpr std::size_t no_pattern = patterns.size();

// Can the pattern begin a tag text with these first two bytes (0 for none)?
constexpr bool can_begin(std::string_view prefix, std::uint8_t first, std::uint8_t second) {
    return lowered(first) == static_cast<std::uint8_t>(prefix[0]) &&
           (prefix.size() == 1 || lowered(second) == static_cast<std::uint8_t>(prefix[1]));
}

// The first byte in either case: the letter or sign of a pattern's first
// byte, numbered from 1; 0 for a byte that begins none.
inline constexpr auto first_class = [] {
    std::array<std::uint8_t, 256> classes{};
    std::uint8_t count = 0;
    for (std::size_t ch = 0; ch < 256; ++ch) {
        bool begins = false;
        for (const Pattern& pattern : patterns)
            begins = begins || static_cast<std::uint8_t>(pattern.prefix[0]) == ch;
        if (!begins) continue;
        classes[ch] = ++count;
        if (io::is_lower(ch)) classes[io::raised(ch)] = count;
    }
    return classes;
}();

// No pattern, and the first bytes of the patterns.
inline constexpr std::size_t class_count =
    *std::max_element(first_class.begin(), first_class.end()) + 1;

// Per class and second byte (0 past the end), the first pattern that can
// begin the tag text: filled from the last pattern to the first, so that the
// first wins.
inline constexpr auto first_candidate = [] {
    std::array<std::array<std::uint8_t, 256>, class_count> first{};
    for (auto& row : first) row.fill(static_cast<std::uint8_t>(no_pattern));
    for (std::size_t i = patterns.size(); i-- > 0;) {
        std::string_view prefix = patterns[i].prefix;
        auto& row = first[first_class[static_cast<std::uint8_t>(prefix[0])]];
        for (std::size_t ch = 0; ch < 256; ++ch)
            if (prefix.size() == 1 || lowered(std::uint8_t(ch)) == std::uint8_t(prefix[1]))
                row[ch] = static_cast<std::uint8_t>(i);
    }
    return first;
}();

// Per pattern, the next in table order that can begin the same tag texts.
inline constexpr auto next_candidate = [] {
    std::array<std::uint8_t, patterns.size()> next{};
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string_view prefix = patterns[i].prefix;
        std::size_t j = i + 1;
        while (j < no_pattern &&
               !can_begin(patterns[j].prefix, std::uint8_t(prefix[0]),
                          prefix.size() > 1 ? std::uint8_t(prefix[1]) : std::uint8_t(0)))
            ++j;
        next[i] = static_cast<std::uint8_t>(j);
    }
    return next;
}();

// Per pattern, the shortest prefix of it and the candidates after it: a
// shorter tag text, such as "/a" before "/address", "/article" and "/aside",
// leaves at once.
inline constexpr auto shortest_candidate = [] {
    std::array<std::size_t, patterns.size()> shortest{};
    for (std::size_t i = patterns.size(); i-- > 0;) {
        shortest[i] = patterns[i].prefix.size();
        if (next_candidate[i] != no_pattern)
            shortest[i] = std::min(shortest[i], shortest[next_candidate[i]]);
    }
    return shortest;
}();

// A ">" as second byte acts as the end of the text: a caller may read the
// byte after a one-byte tag text when its ">" follows it.
constexpr bool close_acts_as_end() {
    for (const auto& row : first_candidate)
        if (row['>'] != row[0]) return false;
    return first_class['>'] == 0;
}
static_assert(close_acts_as_end());

}  // namespace zet::html::tag_table
