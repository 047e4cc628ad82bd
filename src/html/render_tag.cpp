#include "html/render_tag.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "html/decimal.h"
#include "html/footnotes.h"
#include "io/ascii.h"
#include "io/streams.h"

// What the choices below saved is in docs/benchmarks.md.

namespace zet::html {
namespace {

using io::lowered;
using namespace tag_table;

// The chains hold, for the first two bytes of any tag text, exactly the
// patterns that can begin it, in table order. Checked for every first byte
// in small letters (a capital has the class of its small letter) and, as
// second byte, for the end of the text and every second byte of a pattern in
// either case: any other acts as the end does.
constexpr bool chains_are_complete() {
    std::array<std::uint8_t, 2 * patterns.size() + 1> seconds{};  // 0 first
    std::size_t count = 1;
    for (const Pattern& pattern : patterns) {
        if (pattern.prefix.size() < 2) continue;
        auto second = static_cast<std::uint8_t>(pattern.prefix[1]);
        std::uint8_t capital = io::raised(second);
        for (std::uint8_t either : {second, capital})
            if (std::find(seconds.begin(), seconds.begin() + count, either) ==
                seconds.begin() + count)
                seconds[count++] = either;
    }
    for (std::uint8_t candidate : first_candidate[0])  // bytes that begin no pattern
        if (candidate != no_pattern) return false;
    for (std::size_t ch = 0; ch < 256; ++ch) {
        if (io::is_upper(static_cast<unsigned char>(ch)) || first_class[ch] == 0) continue;
        std::array<std::size_t, patterns.size()> beginning{};  // the patterns that begin with ch
        std::size_t beginning_count = 0;
        for (std::size_t j = 0; j < patterns.size(); ++j)
            if (static_cast<std::uint8_t>(patterns[j].prefix[0]) == ch)
                beginning[beginning_count++] = j;
        for (std::size_t k = 0; k < count; ++k) {
            std::uint8_t second = seconds[k];
            std::size_t i = first_candidate[first_class[ch]][second];
            for (std::size_t m = 0; m < beginning_count; ++m) {
                std::size_t j = beginning[m];
                if (!can_begin(patterns[j].prefix, std::uint8_t(ch), second)) continue;
                if (i != j) return false;
                i = next_candidate[i];
            }
            if (i != no_pattern) return false;
        }
    }
    return true;
}
static_assert(chains_are_complete());

// The tag text goes on with the rest of the prefix, past its first two bytes,
// and for a whole name then ends or goes on with a blank or "/".
constexpr bool rest_matches(std::string_view tag_text, const Pattern& pattern) {
    std::string_view prefix = pattern.prefix;
    if (tag_text.size() < prefix.size()) return false;
    for (std::size_t i = 2; i < prefix.size(); ++i)
        if (lowered(static_cast<std::uint8_t>(tag_text[i])) != static_cast<std::uint8_t>(prefix[i]))
            return false;
    if (!pattern.whole_name || tag_text.size() == prefix.size()) return true;
    auto next = static_cast<std::uint8_t>(tag_text[prefix.size()]);
    return is_tag_blank(next) || next == '/';
}

// A block name reaches its own pattern: no tag pattern begins it.
constexpr bool block_names_are_unmatched() {
    for (std::size_t i = tag_patterns.size(); i < patterns.size(); ++i)
        for (const Pattern& pattern : tag_patterns)
            if (patterns[i].prefix.starts_with(pattern.prefix)) return false;
    return true;
}
static_assert(block_names_are_unmatched());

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

// An item format split at its field, for one copy of each side rather than
// the format written piece by piece through the stream.
struct ItemFormat {
    std::array<char, 32> before{};  // padded with spaces, so that 32 bytes can be copied
    std::size_t before_size = 0;
    bool letter = false;          // %c, else %d
    std::array<char, 3> after{};  // the closing sign and two spaces
};

constexpr auto split_formats = [] {
    std::array<ItemFormat, item_formats.size()> split{};
    for (std::size_t i = 0; i < item_formats.size(); ++i) {
        std::string_view format = item_formats[i];
        std::size_t field = format.find('%');
        if (field > split[i].before.size() || format.size() - field - 2 != split[i].after.size())
            throw "an item format that does not fit";
        split[i].before.fill(' ');
        std::copy_n(format.begin(), field, split[i].before.begin());
        split[i].before_size = field;
        split[i].letter = format[field + 1] == 'c';
        std::copy_n(format.begin() + field + 2, split[i].after.size(), split[i].after.begin());
    }
    return split;
}();

constexpr std::string_view spaces = "                                        ";  // 40

// Writes at out, which has room for 80 bytes; returns the end.
std::uint8_t* put_item_format(const ItemFormat& format, long count, std::uint8_t* out) {
    std::memcpy(out, format.before.data(), format.before.size());
    out += format.before_size;
    if (format.letter) {
        *out++ = static_cast<std::uint8_t>(count + 96);
    } else {
        out = io::write_decimal(static_cast<unsigned long long>(count), out);
    }
    std::memcpy(out, format.after.data(), format.after.size());
    return out + format.after.size();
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

// The effects that write take the output position and give back the next:
// each is a call at the end of render_candidate, which then needs no
// registers of its own.

// Room for count bytes at out, which stands for io::output.pos.
std::uint8_t* room(std::uint8_t* out, std::size_t count) {
    if (io::output.limit - out >= static_cast<std::ptrdiff_t>(count)) return out;
    io::output.pos = out;
    io::flush_output();
    return io::output.pos;
}

// A text of up to short_text bytes has short_text readable bytes.
std::uint8_t* write(std::string_view text, std::uint8_t* out) {
    out = room(out, std::max(text.size(), short_text));
    if (text.size() <= short_text)
        std::memcpy(out, text.data(), short_text);
    else
        std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

std::uint8_t* word_break(std::uint8_t* out) {
    out = room(out, 1);
    *out = ' ';
    return out + 1;
}

std::uint8_t* list_item(std::uint8_t* out) {
    out = room(out, 80);
    std::memcpy(out, line_end.data(), line_end.size());
    out += line_end.size();
    std::size_t depth = list_slot();
    long count = ++tag_state.item_count[depth];
    if (depth == 0) return out;  // outside any list: the line end alone
    if (tag_state.bulleted[depth]) {
        static_assert(2 * deepest_list <= spaces.size());
        std::memcpy(out, spaces.data(), spaces.size());
        out += 2 * depth;
        std::memcpy(out, bullet_table[std::min(depth, bullet_table.size()) - 1].data(), 2);
        return out + 2;
    }
    if (depth <= item_formats.size()) return put_item_format(split_formats[depth - 1], count, out);
    return out;
}

bool has_byte_from_128(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char ch) { return static_cast<std::uint8_t>(ch) >= 0x80; });
}

// " [L:n] " where the tag stood, and the footnote line "L:n.  <tag text>".
std::uint8_t* reference(char letter, std::string_view tag_text, std::uint8_t* out) {
    if (!tag_state.xref) return out;
    const Decimal& number = decimal_digits(tag_state.next_reference++);
    out = room(out, 32);
    std::memcpy(out, letter == 'L' ? " [L:" : " [I:", 4);
    copy_digits(number, out + 4);
    std::memcpy(out + 4 + number.size, "] ", 2);
    if (tag_state.text_bytes != TextBytes::as_read && has_byte_from_128(tag_text)) {
        // The first bytes in UTF-8: at least one more than a footnote holds.
        std::uint8_t converted[3 * (footnote_text_limit + 1)];
        std::uint8_t* end =
            to_utf8(tag_text.substr(0, footnote_text_limit + 1), tag_state.text_bytes, converted);
        footnotes::add(
            letter, number,
            {reinterpret_cast<const char*>(converted), static_cast<std::size_t>(end - converted)},
            true);
    } else {
        footnotes::add(letter, number, tag_text, tag_state.utf8_output);
    }
    return out + 6 + number.size;
}

}  // namespace

// Out of line: render_tag leaves at once for most tags, which no pattern can
// begin, without saving a register.
[[gnu::noinline]] std::uint8_t* render_candidate(std::size_t i, std::string_view tag_text,
                                                 std::uint8_t* out, Href href) {
    while (i != no_pattern && !rest_matches(tag_text, patterns[i])) i = next_candidate[i];
    if (i == no_pattern) return out;
    const Pattern& pattern = patterns[i];
    switch (pattern.effect) {
    case Effect::write: return write(pattern.text, out);
    case Effect::preformatted_on: tag_state.preformatted = true; break;
    case Effect::word_break: return word_break(out);
    case Effect::preformatted_off: tag_state.preformatted = false; return word_break(out);
    case Effect::link:
        if (href == Href::absent || (href == Href::read_from_text && !link_has_href(tag_text)))
            return out;
        return reference('L', tag_text, out);
    case Effect::image: return reference('I', tag_text, out);
    case Effect::open_bulleted: open_list(true); break;
    case Effect::open_numbered: open_list(false); break;
    case Effect::close_list: close_list(); break;
    case Effect::list_item: return list_item(out);
    }
    return out;
}

std::uint8_t* render_tag(std::string_view tag_text, std::uint8_t* out, Href href) {
    if (tag_text.empty()) return out;
    std::uint8_t second = tag_text.size() > 1 ? static_cast<std::uint8_t>(tag_text[1]) : 0;
    std::size_t i = first_candidate[first_class[static_cast<std::uint8_t>(tag_text[0])]][second];
    return i == no_pattern || tag_text.size() < shortest_candidate[i]
               ? out
               : render_candidate(i, tag_text, out, href);
}

void render_tag(std::string_view tag_text, Href href) {
    io::output.pos = render_tag(tag_text, io::output.pos, href);
}

}  // namespace zet::html
