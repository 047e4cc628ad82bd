#pragma once
// What one HTML tag writes in the plain text of html_txt: line breaks, rules,
// list markers and numbered link and image references.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html/tag_patterns.h"
#include "html/tag_text.h"
#include "html/text_bytes.h"

namespace zet::html {

inline constexpr long deepest_list = 19;  // list tags deeper than this act at 19

// The state of one html_txt run, shared by the scanner and render_tag.
// Counters are long: a big page has more than 32767 links or items.
struct TagState {
    bool xref = true;  // links and images get a reference and a footnote
    bool utf8_output =
        false;  // the text is UTF-8: entities written so, footnotes cut between characters
    TextBytes text_bytes = TextBytes::as_read;  // how the bytes 128 to 255 of the page are written
    bool preformatted = false;  // line ends pass unchanged between "pre" and "/pre"
    long next_reference = 1;    // number of the next link or image
    long list_depth = 0;        // 0 outside any list; may exceed deepest_list
    std::array<bool, deepest_list + 1> bulleted{};  // per depth: "ul"/"menu", else numbered
    std::array<long, deepest_list + 1> item_count{};
};

inline TagState tag_state;

// Whether a link's tag names an href: read from the tag text, or told by a
// caller that holds only the first bytes of a long tag.
enum class Href : std::uint8_t { read_from_text, present, absent };

// Acts on the text between "<" and ">" (in the case of the input): the first
// of 32 patterns that begins it, letters compared without regard to case,
// decides what is written. A block or table tag that none catches writes a
// space; any other tag writes nothing. A link without an href is no link.
void render_tag(std::string_view tag_text, Href href = Href::read_from_text);

// The same for a caller that holds the output position: out stands for
// io::output.pos. Returns the output position after what the tag wrote.
std::uint8_t* render_tag(std::string_view tag_text, std::uint8_t* out,
                         Href href = Href::read_from_text);

// From the pattern first on, the first pattern that begins the tag text, and
// what it does; out as for render_tag.
std::uint8_t* render_candidate(std::size_t first, std::string_view tag_text, std::uint8_t* out,
                               Href href);

// render_tag for a tag text that its ">" follows in memory, so that its first
// two bytes can be read whatever its size. Inline: most tags begin no pattern
// and leave at the first look, without a call.
[[gnu::always_inline]] inline std::uint8_t* render_closed_tag(std::string_view tag_text,
                                                              std::uint8_t* out) {
    using namespace tag_table;
    const char* text = tag_text.data();
    auto first = static_cast<std::uint8_t>(text[0]);
    auto second = static_cast<std::uint8_t>(text[tag_text.empty() ? 0 : 1]);
    std::size_t i = first_candidate[first_class[first]][second];
    return i == no_pattern || tag_text.size() < shortest_candidate[i]
               ? out
               : render_candidate(i, tag_text, out, Href::read_from_text);
}

}  // namespace zet::html
