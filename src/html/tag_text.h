#pragma once
// The tag text: the bytes between "<" and ">" that the scanner of html_txt
// hands to render_tag, and render_tag to the footnote list.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zet::html {

// The blanks that end a tag name and part attributes: space, TAB, LF, CR, FF.
constexpr bool is_tag_blank(int ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
}

// A footnote holds the tag text up to this many bytes; a longer one holds its
// first footnote_cut bytes and "...".
inline constexpr std::size_t footnote_text_limit = 4096;
inline constexpr std::size_t footnote_cut = footnote_text_limit - 3;

// Whether the attributes of a tag name an href, read as a browser reads a
// start tag: names and values split at blanks, "=" and "/", values quoted
// with " or ' or unquoted, names without regard to case. Fed the bytes after
// the tag name, in pieces, over input block ends.
class HrefFinder {
  public:
    // True once an href is found: the rest need not be fed.
    bool feed(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            if (state_ == State::double_quoted || state_ == State::single_quoted) {
                // A value goes to its closing quote at once.
                std::size_t close = bytes.find(state_ == State::double_quoted ? '"' : '\'', at);
                if (close == std::string_view::npos) return false;
                at = close;
            }
            step(static_cast<std::uint8_t>(bytes[at]));
            if (found_) return true;
        }
        return false;
    }
    // At the end of the tag.
    bool found() const { return found_ || (state_ == State::name && name_is_href()); }

  private:
    enum class State : std::uint8_t {
        before_name,
        name,
        after_name,
        before_value,
        double_quoted,
        single_quoted,
        unquoted,
        after_quoted,
    };

    bool name_is_href() const { return !mismatch_ && length_ == 4; }

    void begin_name(std::uint8_t ch) {
        state_ = State::name;
        length_ = 0;
        mismatch_ = false;
        add_to_name(ch);
    }
    void add_to_name(std::uint8_t ch) {
        std::uint8_t lower = ch >= 'A' && ch <= 'Z' ? static_cast<std::uint8_t>(ch + 32) : ch;
        if (length_ >= 4 || lower != static_cast<std::uint8_t>("href"[length_])) mismatch_ = true;
        if (length_ < 5) ++length_;
    }
    void end_name(State next) {
        if (name_is_href()) found_ = true;
        state_ = next;
    }

    void step(std::uint8_t ch) {
        switch (state_) {
            case State::before_name:
                if (!is_tag_blank(ch) && ch != '/') begin_name(ch);  // "=" too begins a name
                break;
            case State::name:
                if (is_tag_blank(ch))
                    end_name(State::after_name);
                else if (ch == '/')
                    end_name(State::before_name);
                else if (ch == '=')
                    end_name(State::before_value);
                else
                    add_to_name(ch);
                break;
            case State::after_name:
                if (ch == '/')
                    state_ = State::before_name;
                else if (ch == '=')
                    state_ = State::before_value;
                else if (!is_tag_blank(ch))
                    begin_name(ch);
                break;
            case State::before_value:
                if (ch == '"')
                    state_ = State::double_quoted;
                else if (ch == '\'')
                    state_ = State::single_quoted;
                else if (!is_tag_blank(ch))
                    state_ = State::unquoted;
                break;
            case State::double_quoted:
                if (ch == '"') state_ = State::after_quoted;
                break;
            case State::single_quoted:
                if (ch == '\'') state_ = State::after_quoted;
                break;
            case State::unquoted:
                if (is_tag_blank(ch)) state_ = State::before_name;
                break;
            case State::after_quoted:
                state_ = State::before_name;
                if (!is_tag_blank(ch) && ch != '/') begin_name(ch);
                break;
        }
    }

    State state_ = State::before_name;
    std::uint8_t length_ = 0;  // of the name, at most 5
    bool mismatch_ = false;    // the name is not "href"
    bool found_ = false;
};

// Does the text of a link tag ("a", a blank, attributes) name an href? The
// usual "a href=" is seen at once, from four bytes read as one number.
[[gnu::noinline]] inline bool attributes_name_href(std::string_view tag_text) {
    HrefFinder finder;
    return finder.feed(tag_text.substr(1)) || finder.found();
}
[[gnu::always_inline]] inline bool link_has_href(std::string_view tag_text) {
    if (tag_text.size() >= 7 && tag_text[1] == ' ' && tag_text[6] == '=') {
        std::uint32_t word;
        std::memcpy(&word, tag_text.data() + 2, 4);
        std::uint32_t href;
        std::memcpy(&href, "href", 4);
        if ((word | 0x20202020u) == href) return true;
    }
    return attributes_name_href(tag_text);
}

}  // namespace zet::html
