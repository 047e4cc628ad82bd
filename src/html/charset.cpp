/*
 * Reads a page's first bytes for a declaration of its charset and sorts what it finds into UTF-8,
 * something else or nothing. A byte order mark settles it at once; otherwise one forward pass
 * steps over comments and tags, and the attributes of each meta element decide whether it counts.
 * The pass shares one position and one flag for having run out of bytes: a tag cut off by the end
 * declares nothing. Names and values are lowercased as they are read, so later comparisons are
 * with lowercase text.
 */
#include "html/charset.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "io/ascii.h"

namespace zet::html {
namespace {

// The steps follow the HTML standard's "prescan a byte stream to determine
// its encoding" and its "get an attribute"; running off the end of the bytes
// ends the prescan without a charset.

constexpr bool is_space(std::uint8_t ch) {
    return ch == 0x09 || ch == 0x0a || ch == 0x0c || ch == 0x0d || ch == 0x20;
}

constexpr bool is_ascii_letter(std::uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

struct Attribute {
    std::string name, value;
};

class Prescan {
  public:
    // The strings an attribute needs are made once, as long as the bytes:
    // however many attributes the head holds, the prescan allocates no more.
    explicit Prescan(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        // Each byte read adds at most one character to a string, and the charset is a value or
        // part of one, so none outgrows this.
        for (std::string* text : {&found_.name, &found_.value, &kept_.name, &kept_.value, &charset_})
            text->reserve(bytes.size());
    }

    std::optional<Declared> run() {
        while (at_ < bytes_.size()) {
            // This has to come before the "<!" case, which would end a comment at its first ">",
            // even one inside a tag that is commented out.
            if (ahead("<!--")) {
                // To the first ">" that two "-" stand before, those of "<!--" too.
                for (at_ += 4; at_ < bytes_.size(); ++at_)
                    if (bytes_[at_] == '>' && bytes_[at_ - 1] == '-' && bytes_[at_ - 2] == '-')
                        break;
                if (at_ >= bytes_.size()) return std::nullopt;
            } else if (ahead_lower("<meta") && at_ + 5 < bytes_.size() &&
                       (is_space(bytes_[at_ + 5]) || bytes_[at_ + 5] == '/')) {
                // Leaves the position on the blank or "/", which next_attribute skips.
                at_ += 5;
                if (auto found = meta()) return found;
                // Without a result the position is on the tag's ">" and the search goes on, unless
                // the bytes ran out.
                if (ended_) return std::nullopt;
            } else if (bytes_[at_] == '<' && at_ + 1 < bytes_.size() &&
                       (is_ascii_letter(bytes_[at_ + 1]) ||
                        (bytes_[at_ + 1] == '/' && at_ + 2 < bytes_.size() &&
                         is_ascii_letter(bytes_[at_ + 2])))) {
                while (at_ < bytes_.size() && !is_space(bytes_[at_]) && bytes_[at_] != '>') ++at_;
                // Attributes are read even where nobody wants them, so that a ">" or "<meta"
                // inside a quoted value is not taken for markup.
                while (attribute()) {
                }
                if (ended_) return std::nullopt;
            } else if (ahead("<!") || ahead("</") || ahead("<?")) {
                while (at_ < bytes_.size() && bytes_[at_] != '>') ++at_;
                if (at_ >= bytes_.size()) return std::nullopt;
            }
            // Steps over the ">" that each case above stops at, or over a single byte of plain
            // text.
            ++at_;
        }
        return std::nullopt;
    }

  private:
    bool ahead(std::string_view text) const {
        // The subtraction cannot wrap: run calls this only while at_ is below the size.
        return bytes_.size() - at_ >= text.size() &&
               std::equal(text.begin(), text.end(), bytes_.begin() + at_,
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    }
    bool ahead_lower(std::string_view text) const {
        return bytes_.size() - at_ >= text.size() &&
               std::equal(text.begin(), text.end(), bytes_.begin() + at_,
                          [](char a, std::uint8_t b) {
                              // Only the page's byte is lowered, so text must be given in
                              // lowercase.
                              return static_cast<std::uint8_t>(a) == io::lowered(b);
                          });
    }

    // The next byte, or none past the end (and the prescan has ended).
    std::optional<std::uint8_t> byte() {
        if (at_ < bytes_.size()) return bytes_[at_];
        ended_ = true;
        return std::nullopt;
    }

    // "Get an attribute": false when there is none (at a ">" or the end).
    bool attribute() { return next_attribute(nullptr); }

    // On true, the position is past a closing quote, or else on the byte that ended the attribute,
    // not consumed. In "charset=utf-8>" the value stops at ">", and the next call returns false
    // there.
    bool next_attribute(Attribute* out) {
        Attribute& found = found_;
        found.name.clear();
        found.value.clear();
        auto ch = byte();
        while (ch && (is_space(*ch) || *ch == '/')) ++at_, ch = byte();
        if (!ch || *ch == '>') return false;
        for (;;) {  // the name
            if (!ch) return false;
            // A "=" in first place belongs to the name, so a name that is returned is never empty.
            if (*ch == '=' && !found.name.empty()) {
                ++at_;
                break;
            }
            if (is_space(*ch)) {
                while (ch && is_space(*ch)) ++at_, ch = byte();
                if (!ch) return false;
                // A byte other than "=" after the blanks begins the next attribute or ends the
                // tag: "a b=c" gives "a" with an empty value, then "b" with "c".
                if (*ch != '=') return finish(out, found);
                ++at_;
                break;
            }
            if (*ch == '/' || *ch == '>') return finish(out, found);
            found.name += static_cast<char>(io::lowered(*ch));
            ++at_;
            ch = byte();
        }
        ch = byte();
        while (ch && is_space(*ch)) ++at_, ch = byte();
        if (!ch) return false;
        if (*ch == '"' || *ch == '\'') {
            std::uint8_t quote = *ch;
            for (;;) {
                // The first step passes the opening quote.
                ++at_;
                ch = byte();
                if (!ch) return false;
                if (*ch == quote) {
                    ++at_;
                    return finish(out, found);
                }
                found.value += static_cast<char>(io::lowered(*ch));
            }
        }
        if (*ch == '>') return finish(out, found);
        for (;;) {
            found.value += static_cast<char>(io::lowered(*ch));
            ++at_;
            ch = byte();
            if (!ch) return false;
            if (is_space(*ch) || *ch == '>') return finish(out, found);
        }
    }

    static bool finish(Attribute* out, const Attribute& found) {
        // Copied with assign, which reuses the reserved room; a null out means the attribute is
        // only being skipped.
        if (out) {
            out->name.assign(found.name);
            out->value.assign(found.value);
        }
        return true;
    }

    // The attributes of a meta element, from after "<meta" and its blank.
    std::optional<Declared> meta() {
        std::array<std::string, 3> seen{};  // the names that count, once each
        bool got_pragma = false;
        enum { unset, no, yes } need_pragma = unset;
        bool has_charset = false;
        std::string& charset = charset_;
        charset.clear();
        for (Attribute& attribute = kept_; next_attribute(&attribute);) {
            // The first of several attributes with one name counts. Slots not yet filled are empty
            // strings, which match no name.
            if (std::find(seen.begin(), seen.end(), attribute.name) != seen.end()) continue;
            if (attribute.name == "http-equiv") {
                seen[0] = attribute.name;
                if (attribute.value == "content-type") got_pragma = true;
            } else if (attribute.name == "content") {
                seen[1] = attribute.name;
                // A charset attribute wins over content in either order: it overwrites what
                // content gave, and content is not looked at once a charset is known.
                if (!has_charset) {
                    if (auto label = charset_in_content(attribute.value)) {
                        // The label is a view into attribute.value, which the next attribute
                        // overwrites, so it is copied here.
                        charset.assign(*label);
                        has_charset = true;
                        need_pragma = yes;
                    }
                }
            } else if (attribute.name == "charset") {
                seen[2] = attribute.name;
                charset.assign(attribute.value);
                has_charset = true;
                need_pragma = no;
            }
        }
        // A charset from content counts only beside http-equiv="content-type", which may come
        // before or after it; hence the check waits for the end of the tag.
        if (ended_ || need_pragma == unset || (need_pragma == yes && !got_pragma) || !has_charset ||
            trimmed(charset).empty())
            return std::nullopt;
        // Any label that is not blank ends the search, even an unknown one; later meta elements
        // are not read.
        return is_utf8_label(charset) ? Declared::utf8 : Declared::other;
    }

    static std::string_view trimmed(std::string_view text) {
        while (!text.empty() && is_space(static_cast<std::uint8_t>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && is_space(static_cast<std::uint8_t>(text.back())))
            text.remove_suffix(1);
        return text;
    }

    // "Extracting a character encoding from a meta element": the value after
    // "charset" and "=" in a content attribute (lowercased already).
    static std::optional<std::string_view> charset_in_content(std::string_view content) {
        for (std::size_t at = 0;;) {
            std::size_t found = content.find("charset", at);
            if (found == std::string_view::npos) return std::nullopt;
            at = found + 7;
            while (at < content.size() && is_space(static_cast<std::uint8_t>(content[at]))) ++at;
            // A "charset" without "=" is passed over and the search resumes behind it: "charset
            // charset=utf-8" still gives "utf-8".
            if (at >= content.size() || content[at] != '=') continue;
            ++at;
            while (at < content.size() && is_space(static_cast<std::uint8_t>(content[at]))) ++at;
            if (at >= content.size()) return std::nullopt;
            char first = content[at];
            if (first == '"' || first == '\'') {
                std::size_t close = content.find(first, at + 1);
                // A quote that is never closed gives no charset, rather than the rest of the text.
                if (close == std::string_view::npos) return std::nullopt;
                return content.substr(at + 1, close - at - 1);
            }
            // Without quotes the label ends at a blank or ";": "text/html; charset=utf-8; x" gives
            // "utf-8".
            std::size_t end = at;
            while (end < content.size() && !is_space(static_cast<std::uint8_t>(content[end])) &&
                   content[end] != ';')
                ++end;
            return content.substr(at, end - at);
        }
    }

    // A view only: the bytes must outlive the Prescan.
    std::span<const std::uint8_t> bytes_;
    Attribute found_, kept_;  // the attribute being read, and the one a meta element looks at
    std::string charset_;
    std::size_t at_ = 0;
    // Set by byte() and never cleared; tells a tag cut short from one that ended at its ">".
    bool ended_ = false;
};

}  // namespace

// Leading blanks are dropped and trailing ones popped, but a blank inside stays as a space, so
// "utf 8" matches nothing.
bool is_utf8_label(std::string_view label) {
    std::string lower;
    lower.reserve(label.size());
    for (char ch : label)
        if (!is_space(static_cast<std::uint8_t>(ch)))
            lower += static_cast<char>(io::lowered(static_cast<std::uint8_t>(ch)));
        else if (!lower.empty())
            lower += ' ';
    while (!lower.empty() && lower.back() == ' ') lower.pop_back();
    static constexpr std::array<std::string_view, 15> labels = {
        // UTF-8
        "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8",
        // UTF-16BE and UTF-16LE, which the prescan reads as UTF-8
        "unicodefffe", "utf-16be", "csunicode", "iso-10646-ucs-2", "ucs-2", "unicode",
        "unicodefeff", "utf-16", "utf-16le"};
    return std::find(labels.begin(), labels.end(), lower) != labels.end();
}

Declared declared_charset(std::span<const std::uint8_t> head) {
    if (head.size() >= 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf)
        return Declared::utf8;
    // The limit is applied here, so a longer head gives the same answer as its first 1024 bytes,
    // and a shorter one is read whole.
    auto found = Prescan(head.first(std::min(head.size(), charset_prescan_size))).run();
    return found.value_or(Declared::nothing);
}

}  // namespace zet::html
