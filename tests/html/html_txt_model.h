#pragma once
// The rules of html_txt, written here a byte at a time over the whole input:
// the model that the fast scanner must match, byte for byte, in the unit tests
// and in the fuzz target. Model(input, xref).run() gives the output; lines
// counts the LFs, one spinner tick each.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "html/charset.h"
#include "html/entity_tables.h"
#include "html/html5_entities.h"
#include "html/utf8.h"
#include "html/windows_1252.h"

namespace zet::html::model {

using namespace std::string_literals;

constexpr char lowered(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }
constexpr bool is_letter(char ch) { return lowered(ch) >= 'a' && lowered(ch) <= 'z'; }
constexpr bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
constexpr bool is_hex_digit(char ch) {
    return is_digit(ch) || (lowered(ch) >= 'a' && lowered(ch) <= 'f');
}

inline bool contains(std::string_view bytes, char ch) {
    return bytes.find(ch) != std::string_view::npos;
}

inline std::string lowercase(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower) ch = lowered(ch);
    return lower;
}

// The rules of html_txt, one byte at a time over the whole input.
struct Model {
    // A page that declares UTF-8 gets its entities written as UTF-8. With
    // -u (utf8_option) every page does, and its bytes from 128 on are UTF-8
    // checked when the page declares UTF-8, or declares nothing and its first
    // 4096 bytes are valid UTF-8 (all of it when shorter: then a sequence that
    // the end cuts is not); windows-1252 otherwise. Its byte order mark goes.
    Model(std::string_view input, bool xref_on, bool utf8_option = false)
        : in(input), xref(xref_on) {
        Declared declared =
            declared_charset({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
        utf8 = utf8_option || declared == Declared::utf8;
        if (!utf8_option) return;
        std::string_view head = input.substr(0, 4096);
        bool valid = true;
        for (std::size_t i = 0; i < head.size();) {
            std::size_t length = sequence_at(head, i);
            if (length == 0) {
                // Cut by the end of the head, but right so far, in a longer
                // input? Then some continuation bytes would complete it.
                valid = false;
                for (const char* fill : {"\x80\x80\x80", "\x90\x80\x80", "\xa0\x80\x80"})
                    valid = valid ||
                            (input.size() > 4096 &&
                             sequence_at(std::string(head.substr(i)) + fill, 0) > head.size() - i);
                break;
            }
            i += length;
        }
        bool is_utf8 = declared == Declared::utf8 || (declared == Declared::nothing && valid);
        bytes = is_utf8 ? Bytes::utf8_checked : Bytes::windows_1252;
        if (input.starts_with("\xef\xbb\xbf")) at = 3;
    }

    enum class Bytes { as_read, utf8_checked, windows_1252 };

    std::string_view in;
    bool xref = false;
    bool utf8 = false;
    Bytes bytes = Bytes::as_read;
    std::size_t at = 0;
    std::string out, footnotes;
    std::string lower;  // the input in small letters, once a script or style needs it
    int lines = 0;
    bool preformatted = false;
    long next_reference = 1, depth = 0;
    std::array<bool, 20> bulleted{};
    std::array<long, 20> count{};

    bool ahead(std::string_view text) const { return in.substr(at, text.size()) == text; }

    // "#" digits, "#x" hex digits or a letter and letters and digits: may
    // the name go on with ch, and is it whole?
    static bool continues_name(std::string_view name, char ch) {
        if (name.empty()) return ch == '#' || is_letter(ch);
        if (name[0] != '#') return is_letter(ch) || is_digit(ch);
        if (name == "#") return is_digit(ch) || ch == 'x' || ch == 'X';
        bool hex = lowered(name[1]) == 'x';
        return hex ? is_hex_digit(ch) : is_digit(ch);
    }
    static bool whole_name(std::string_view name) {
        return !name.empty() && name != "#" && lowercase(name) != "#x";
    }

    // The length of the valid UTF-8 sequence at i: 1 for ASCII; 0 for none,
    // also for one that the end cuts. The shortest form, no surrogate, at
    // most 10FFFF.
    static std::size_t sequence_at(std::string_view text, std::size_t i) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char lead = byte(i);
        if (lead < 0x80) return 1;
        std::size_t length = (lead & 0xe0) == 0xc0   ? 2
                             : (lead & 0xf0) == 0xe0 ? 3
                             : (lead & 0xf8) == 0xf0 ? 4
                                                     : 0;
        if (length == 0 || i + length > text.size()) return 0;
        char32_t ch = lead & (0xff >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xc0) != 0x80) return 0;
            ch = ch << 6 | (byte(i + k) & 0x3f);
        }
        char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (ch < least || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) return 0;
        return length;
    }

    // The text's bytes from 128 on as this page writes them.
    std::string written_as(std::string_view text) const {
        if (bytes == Bytes::as_read) return std::string(text);
        std::string written;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = bytes == Bytes::utf8_checked ? sequence_at(text, i) : 1;
            if (static_cast<unsigned char>(text[i]) < 0x80 || length > 1) {
                written += text.substr(i, length);
                i += length;
            } else {
                written += as_utf8(windows_1252(static_cast<std::uint8_t>(text[i++])));
            }
        }
        return written;
    }

    static std::string as_utf8(char32_t ch) {
        std::string bytes;
        if (ch < 0x80) {
            bytes += static_cast<char>(ch);
        } else if (ch < 0x800) {
            bytes += static_cast<char>(0xc0 | (ch >> 6));
            bytes += static_cast<char>(0x80 | (ch & 0x3f));
        } else if (ch < 0x10000) {
            bytes += static_cast<char>(0xe0 | (ch >> 12));
            bytes += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
            bytes += static_cast<char>(0x80 | (ch & 0x3f));
        } else {
            bytes += static_cast<char>(0xf0 | (ch >> 18));
            bytes += static_cast<char>(0x80 | ((ch >> 12) & 0x3f));
            bytes += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
            bytes += static_cast<char>(0x80 | (ch & 0x3f));
        }
        return bytes;
    }

    // The characters of a name of the HTML standard's table, spelled exactly.
    static const Html5Entity* html5(std::string_view name) {
        for (const Html5Entity& entity : html5_entities)
            if (entity.name == name) return &entity;
        return nullptr;
    }
    static std::string text_of(const Html5Entity& entity) {
        return as_utf8(entity.first) + (entity.second ? as_utf8(entity.second) : "");
    }

    // For UTF-8 output: a number of any length, ";" or not; the longest
    // name of the table that the letters and digits begin (the names with
    // ";" need theirs); else a "&name;" lowercased, or nothing; else text.
    void utf8_entity() {
        if (ahead("#")) {
            bool hex = ahead("#x") || ahead("#X");
            std::size_t from = at + (hex ? 2 : 1), end = from;
            while (end < in.size() && (hex ? is_hex_digit(in[end]) : is_digit(in[end]))) ++end;
            if (end == from) {
                out += "&" + std::string(in.substr(at, from - at));
                at = from;
                return;
            }
            unsigned long long value = 0;
            for (std::size_t i = from; i < end; ++i)
                value = std::min(value * (hex ? 16 : 10) +
                                     (is_digit(in[i]) ? in[i] - '0' : (lowered(in[i]) - 'a' + 10)),
                                 0x110000ull);
            at = end + (end < in.size() && in[end] == ';');
            char32_t ch = static_cast<char32_t>(value);
            if (ch == 0 || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) ch = 0xfffd;
            if (ch >= 128 && ch <= 159) ch = windows_1252_high[ch - 128];
            out += as_utf8(ch);
            return;
        }
        std::string name;
        while (name.size() < 32 && at < in.size() && (is_letter(in[at]) || is_digit(in[at])))
            name += in[at++];
        bool semicolon = at < in.size() && in[at] == ';';
        if (semicolon) {
            if (const Html5Entity* entity = html5(name + ";")) {
                ++at;
                out += text_of(*entity);
                return;
            }
        }
        for (std::size_t length = name.size(); length > 0; --length) {
            if (const Html5Entity* entity = html5(name.substr(0, length))) {
                out += text_of(*entity) + name.substr(length);  // the rest, and the ";", are text
                return;
            }
        }
        if (!semicolon || name.empty()) {
            out += "&" + name;
            return;
        }
        ++at;
        if (const Html5Entity* entity = html5(lowercase(name) + ";")) out += text_of(*entity);
    }

    void entity() {
        if (utf8) return utf8_entity();
        std::string name;
        while (name.size() < 11 && at < in.size() && continues_name(name, in[at]))
            name += in[at++];
        if (at == in.size() || in[at] != ';' || !whole_name(name)) {
            out += "&" + name;
            return;
        }
        ++at;
        std::string lower = lowercase(name);
        if (name[0] == '#') {
            bool hex = lower[1] == 'x';
            unsigned long long value = std::stoull(std::string("0") + name.substr(hex ? 2 : 1),
                                                   nullptr, hex ? 16 : 10);
            if (value >= 128 && value <= 159) value = windows_1252_high[value - 128];
            if (value >= 1 && value <= 255) {
                out += static_cast<char>(value);
                return;
            }
            for (const TextEntity& entity : text_entities)
                if (static_cast<unsigned long long>(entity.code) == value) out += entity.text;
            return;
        }
        for (auto [known, byte] :
             {std::pair{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}})
            if (lower == known) {
                out += byte;
                return;
            }
        // The Latin-1 names and their old spellings, then the names of
        // characters beyond 255: each exact first, then lowercased.
        for (std::string_view wanted : {std::string_view(name), std::string_view(lower)}) {
            for (std::size_t i = 0; i < entity_names.size(); ++i)
                if (entity_names[i] == wanted) {
                    out += static_cast<char>(first_entity_code + i);
                    return;
                }
            for (auto [old, code] : old_entity_names)
                if (old == wanted) {
                    out += static_cast<char>(code);
                    return;
                }
        }
        for (std::string_view wanted : {std::string_view(name), std::string_view(lower)})
            for (const TextEntity& entity : text_entities)
                if (entity.name == wanted) {
                    out += entity.text;
                    return;
                }
    }

    static bool begins(std::string_view text, std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (lowered(text[i]) != prefix[i]) return false;
        return true;
    }

    static bool is_blank(char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
    }

    // The attributes after the tag name, one after another: blanks and "/"
    // between them, a name up to a blank, "/" or "=" (its first byte may be
    // "="), then maybe blanks, "=", blanks and a value, quoted with " or ' or
    // up to a blank.
    static bool names_href(std::string_view attributes) {
        std::size_t i = 0, n = attributes.size();
        auto skip_blanks = [&] {
            while (i < n && is_blank(attributes[i])) ++i;
        };
        while (i < n) {
            if (is_blank(attributes[i]) || attributes[i] == '/') {
                ++i;
                continue;
            }
            std::size_t from = i++;
            while (i < n && !is_blank(attributes[i]) && attributes[i] != '/' &&
                   attributes[i] != '=')
                ++i;
            if (lowercase(attributes.substr(from, i - from)) == "href") return true;
            skip_blanks();
            if (i == n || attributes[i] != '=') continue;
            ++i;
            skip_blanks();
            if (i < n && (attributes[i] == '"' || attributes[i] == '\'')) {
                std::size_t quote = attributes.find(attributes[i], i + 1);
                i = quote == std::string_view::npos ? n : quote + 1;
            } else {
                while (i < n && !is_blank(attributes[i])) ++i;
            }
        }
        return false;
    }

    // The footnote holds the tag text up to a NUL, on one line, at most 4096
    // bytes: a longer one its first 4093 and "...".
    void reference(char letter, std::string_view text) {
        if (!xref) return;
        std::string number = std::to_string(next_reference++);
        out += " ["s + letter + ":" + number + "] ";
        footnotes += letter + ":"s + number + ".  ";
        std::string shown;
        for (char ch : text.substr(0, text.find('\0')))
            shown += ch == '\n' || ch == '\r' ? ' ' : ch;
        shown = written_as(shown);
        if (shown.size() > 4096) {
            // In UTF-8 output the cut backs up to the first byte of the
            // character it would split: past up to three continuation bytes.
            std::size_t cut = 4093;
            for (int back = 0; utf8 && back < 3 && (shown[cut] & 0xc0) == 0x80; ++back) --cut;
            shown = shown.substr(0, cut) + "...";
        }
        footnotes += shown + "\r\n";
    }

    void item() {
        out += "\r\n";
        std::size_t d = static_cast<std::size_t>(std::min(depth, 19L));
        long n = ++count[d];
        if (d == 0) return;
        if (bulleted[d]) {
            out += std::string(2 * d, ' ') + "*+-=~>"[std::min<std::size_t>(d, 6) - 1] + " ";
        } else if (d <= 14) {
            std::string_view marks = "..()[]{}<>--==";
            std::string shown = d % 2 ? std::to_string(n) : std::string(1, char(n + 96));
            std::size_t pair = 2 * ((d - 1) / 2);
            out += std::string(2 * (d - 1), ' ');
            if (pair > 0) out += marks[pair];
            out += shown + marks[pair + 1] + "  ";
        }
    }

    void open_list(bool bullets) {
        ++depth;
        std::size_t d = static_cast<std::size_t>(std::min(depth, 19L));
        bulleted[d] = bullets;
        if (!bullets) count[d] = 0;
    }

    // The patterns in the order of the table: the first that begins the tag text wins.
    void render(std::string_view text) {
        const std::string line = "\r\n", blank = "\r\n\r\n";
        auto any = [&](std::initializer_list<std::string_view> prefixes) {
            return std::any_of(prefixes.begin(), prefixes.end(),
                               [&](std::string_view prefix) { return begins(text, prefix); });
        };
        if (begins(text, "title")) return void(out += line);
        if (begins(text, "/title")) return void(out += blank);
        if (any({"h1", "h2", "h3", "h4", "h5", "h6", "/h1", "/h2", "/h3", "/h4", "/h5", "/h6"}))
            return void(out += blank);
        if (begins(text, "pre")) return void(preformatted = true);
        if (begins(text, "/pre")) {
            preformatted = false;
            return void(out += ' ');
        }
        if (begins(text, "p")) return void(out += blank);
        if (any({"a ", "a\t", "a\n", "a\r", "a\f"})) {
            if (names_href(text.substr(1))) reference('L', text);
            return;
        }
        if (begins(text, "img")) return reference('I', text);
        if (begins(text, "blockquote")) return void(out += line);
        if (begins(text, "/blockquote")) return void(out += blank);
        if (begins(text, "br")) return void(out += line);
        if (begins(text, "hr")) return void(out += blank + "     " + std::string(70, '-') + line);
        if (begins(text, "dt")) return void(out += line);
        if (begins(text, "dd")) return void(out += line + "  ");
        if (any({"ul", "menu"})) return open_list(true);
        if (begins(text, "ol")) return open_list(false);
        if (any({"/ul", "/ol", "/menu"})) return void(depth = std::max(depth - 1, 0L));
        if (begins(text, "li")) return item();
        if (is_block_name(text)) out += ' ';
    }

    // The name: after an optional "/", up to a blank, "/" or the end.
    static bool is_block_name(std::string_view text) {
        if (text.starts_with('/')) text.remove_prefix(1);
        std::string name = lowercase(text.substr(0, text.find_first_of(" \t\n\r\f/")));
        for (std::string_view block :
             {"address", "article", "aside",  "caption", "center",     "details", "dialog",
              "div",     "dl",      "fieldset", "figcaption", "figure", "footer", "form",
              "header",  "main",    "nav",    "section", "summary",    "table",   "tbody",
              "td",      "tfoot",   "th",     "thead",   "tr"})
            if (name == block) return true;
        return false;
    }

    // The tag text begins with the name (any case), then a blank, "/" or its end.
    static bool names_element(std::string_view text, std::string_view name) {
        return begins(text, name) && (text.size() == name.size() || is_blank(text[name.size()]) ||
                                      text[name.size()] == '/');
    }

    // From at, past the end tag "</" name (any case) followed by a blank, "/"
    // or ">", and through the ">" of that tag; or to the end.
    void skip_element(std::string_view name) {
        std::string closing = "</" + std::string(name);
        if (lower.size() != in.size()) lower = lowercase(in);
        for (std::size_t found = lower.find(closing, at); found != std::string::npos;
             found = lower.find(closing, found + 1)) {
            std::size_t after = found + closing.size();
            if (after < in.size() &&
                (is_blank(in[after]) || in[after] == '/' || in[after] == '>')) {
                std::size_t close = in.find('>', after);
                at = close == std::string_view::npos ? in.size() : close + 1;
                return;
            }
        }
        at = in.size();
    }

    void tag() {
        char first = at < in.size() ? in[at] : ' ';
        if (!is_letter(first) && !contains("/!?>", first)) {
            out += '<';
            return;
        }
        std::size_t close = std::min(in.find('>', at), in.size());
        std::string_view whole = in.substr(at, close - at);
        at = std::min(close + 1, in.size());
        // "<!-->" and "<!--->" are empty comments; a tag text "!--x--" is a
        // whole one. Any other "!--" goes on to the next "-->".
        bool empty_comment = whole == "!--" || whole == "!---";
        if (whole.starts_with("!--") && !empty_comment &&
            !(whole.size() >= 5 && whole.ends_with("--"))) {
            std::size_t end = in.find("-->", at);
            at = end == std::string_view::npos ? in.size() : end + 3;
            return;
        }
        for (std::string_view hidden : {"script", "style"})
            if (names_element(whole, hidden)) return skip_element(hidden);
        render(whole);
    }

    void backslash() {
        if (ahead("\\\"") || ahead("\\&")) {
            out += in[at + 1];
            at += 2;
        } else {
            out += '\\';
        }
    }

    std::string run() {
        out.reserve(in.size());
        while (at < in.size()) {
            char ch = in[at++];
            switch (ch) {
            case '\n':
                out += preformatted ? '\n' : ' ';
                ++lines;
                break;
            case '\r':
                if (preformatted) out += '\r';
                break;
            case '&': entity(); break;
            case '<': tag(); break;
            case '\\': backslash(); break;
            default: {  // and the plain bytes after it, at once
                std::size_t from = at - 1;
                while (at < in.size() && !contains("\n\r&<\\", in[at])) ++at;
                out += written_as(in.substr(from, at - from));
            }
            }
        }
        if (xref) out += "\r\n\r\n========== FOOTNOTES ==========\r\n" + footnotes;
        return out;
    }
};

}  // namespace zet::html::model
