// html_txt against a plain model of its rules written here a byte at a time,
// on random pages and on pages built to put every construct across the end
// of an input block: the fast scanner must write the very same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "html/entities.h"
#include "html/html_txt.h"
#include "io/streams.h"
#include "support/capture.h"

namespace zet::html {
namespace {

using namespace std::string_literals;

constexpr char lowered(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }
constexpr bool is_letter(char ch) { return lowered(ch) >= 'a' && lowered(ch) <= 'z'; }
constexpr bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
constexpr bool is_hex_digit(char ch) {
    return is_digit(ch) || (lowered(ch) >= 'a' && lowered(ch) <= 'f');
}

bool contains(std::string_view bytes, char ch) { return bytes.find(ch) != std::string_view::npos; }

std::string lowercase(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower) ch = lowered(ch);
    return lower;
}

// The rules of html_txt, one byte at a time over the whole input.
struct Model {
    Model(std::string_view input, bool xref_on) : in(input), xref(xref_on) {}

    std::string_view in;
    bool xref = false;
    std::size_t at = 0;
    std::string out, footnotes;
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

    void entity() {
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

    void reference(char letter, std::string_view text) {
        if (!xref) return;
        std::string number = std::to_string(next_reference++);
        out += " ["s + letter + ":" + number + "] ";
        footnotes += letter + ":"s + number + ".  ";
        for (char ch : text.substr(0, text.find('\0')))
            footnotes += ch == '\n' || ch == '\r' ? ' ' : ch;
        footnotes += "\r\n";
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
        if (any({"a ", "a\t", "a\n", "a\r", "a\f"})) return reference('L', text);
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

    void tag() {
        char first = at < in.size() ? in[at] : ' ';
        if (!is_letter(first) && !contains("/!?>", first)) {
            out += '<';
            return;
        }
        std::size_t close = std::min(in.find('>', at), in.size());
        std::string_view whole = in.substr(at, close - at);
        at = std::min(close + 1, in.size());
        if (whole.starts_with("!--") && !(whole.size() >= 5 && whole.ends_with("--"))) {
            std::size_t end = in.find("-->", at);
            at = end == std::string_view::npos ? in.size() : end + 3;
            return;
        }
        render(whole.substr(0, 98));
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
                out += in.substr(from, at - from);
            }
            }
        }
        if (xref) out += "\r\n\r\n========== FOOTNOTES ==========\r\n" + footnotes;
        return out;
    }
};

std::string visible(std::string_view bytes) {
    std::string shown;
    for (unsigned char ch : bytes) {
        if (ch >= 32 && ch < 127) {
            shown += static_cast<char>(ch);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            shown += hex;
        }
    }
    return shown;
}

// Runs both on the input, with xref and verbose on and off, and shows the
// first byte where they part.
void expect_same(const std::string& input) {
    for (bool xref : {true, false}) {
        Model model(input, xref);
        std::string expected = model.run();
        for (bool verbose : {true, false}) {
            auto got = testing::capture(
                input,
                [xref] {
                    settings.xref = xref;
                    html_txt();
                },
                verbose);
            if (got.out != expected) {
                std::size_t at = std::mismatch(got.out.begin(), got.out.end(), expected.begin(),
                                               expected.end())
                                     .first -
                                 got.out.begin();
                std::size_t from = at < 60 ? 0 : at - 60;
                ADD_FAILURE() << "xref " << xref << ", output " << got.out.size()
                              << " bytes, model " << expected.size() << ", first difference at "
                              << at << "\n   got: " << visible(got.out.substr(from, 120))
                              << "\n model: " << visible(expected.substr(from, 120));
                return;
            }
            EXPECT_EQ(got.diag, verbose ? testing::ticks(model.lines) : "");
        }
    }
}

// Pieces of pages, plain and broken, that random pages are made of.
const std::vector<std::string> pieces = {
    "a", "text ", "Z", "\xe9", "\0"s, ">", ";", "#", "x", "-", "--", "!", "\"", "\t", " ",
    "\n", "\r", "\r\n", "\\", "\\\\", "\\\\\"", "\\\\&", "\\\"", "<", "< ", "<3", "<=", "&",
    "& ", "&#", "&#x", "&#X4", "&#65;", "&#x41;", "&#0;", "&#256;", "&#8217;", "&#00000000065;",
    "&lt;", "&LT;", "&gt;", "&amp;", "&QUOT;", "&eacute;", "&Eacute;", "&EACUTE;", "&nbsp;",
    "&Thorn;", "&AElig;", "&aElig;", "&ETH;", "&Eth;", "&eth;", "&abcdefghi;", "&abcdefghijk;",
    "&brvbar;", "&macr;", "&brkbar;", "&HIBAR;", "&Yuml;", "&apos;", "&APOS;", "&rsquo;",
    "&RSQUO;", "&OElig;", "&OELIG;", "&oelig;", "&Prime;", "&PRIME;", "&trade;", "&harr;",
    "&hellip;", "&#8482;", "&#x2122;", "&#X2019;", "&#0338;", "&#376;", "&#x10FFFF;", "&#x110000;",
    "&abcdefghijkl;", "&foo;", "&a1;", "&1a;", "R&D", "<p>", "</p>",
    "<P align=center>", "<pre>", "<PRE width=80>", "</pre>", "<br>", "<BR\nclear=all>", "<hr>",
    "<title>", "</TITLE>", "<h1>", "</h3>", "<h7>", "<a href=\"x.html\">", "<A NAME=top>",
    "</a>", "<a>", "<a\thref=x>", "<A\nHREF=x>", "<a\r\nhref=y>", "<a\fname=z>", "<a\vhref=v>",
    "<img src=pic.gif>", "<IMG>", "<blockquote>", "<div>", "</DIV>", "<div\nclass=x>", "<td/>",
    "<th>", "<thead>", "<thumb>", "</tr >", "<divx>", "<dl>", "</dl>", "<figcaption>", "<tab>",
    "<table\tborder=1>", "<//div>", "<form/>",
    "</blockquote>", "<dt>", "<dd>", "<dl>", "<ul>", "<UL>", "<menu>", "<ol>", "<ol start=5>",
    "</ul>", "</ol>", "</menu>", "<li>", "<LI>", "<link rel=x>", "<listing>", "<!-- c -->",
    "<!---->", "<!--->", "<!-->", "<!--", "-->", "<!-- <a href=in> -->", "<!-x>", "<!DOCTYPE>",
    "<?xml?>", "<>", "</>", "<a href=" + std::string(95, 'u') + ">",
    "<a href=\"" + std::string(120, 'v') + "\">", "<img src=a\0b>"s, "<a href=x\ny>",
    "<a " + std::string(300, 'w'),
};

std::string random_page(std::mt19937& random, std::size_t size) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string page;
    while (page.size() < size) page += pieces[pick(random)];
    return page;
}

TEST(HtmlTxtModel, RandomPages) {
    std::mt19937 random(20240607);
    for (std::size_t size : {10, 100, 1000, 10000}) {
        for (int round = 0; round < 40; ++round) {
            std::string page = random_page(random, size);
            SCOPED_TRACE(visible(page.substr(0, 400)));
            expect_same(page);
            if (HasFailure()) return;
        }
    }
}

// Several input and output blocks of random pages, deep lists among them.
TEST(HtmlTxtModel, RandomPagesOverManyBlocks) {
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        std::string page = random_page(random, 3 * io::block_size + 1000);
        for (int i = 0; i < 25; ++i) page.insert(page.size() / 2, i % 2 ? "<ol>" : "<ul><li>");
        expect_same(page);
    }
}

// Each construct begins a few bytes before the end of an input block, one
// block after another, behind plain bytes and a few words with tags: every
// construct cut at each of its first and last 12 bytes, and long tags also
// around their 98th byte; the short ones also inside preformatted text.
TEST(HtmlTxtModel, ConstructsAcrossInputBlockEnds) {
    const std::vector<std::string> constructs = {
        "<br clear=all>", "<a href=\"across.html\">", "<!-- a <b> c -->", "<!---->",
        "&eacute;", "&#x41;", "&#65;", "R&D and more", "&abcdefghijk;", "\\\\\"", "\\\\&",
        "&rsquo;", "&Prime;", "&#8230;", "&#x2122;", "<a\r\nhref=\"over\nlines\">", "</td></tr>",
        "\\\\\\\"", "\r\n", "\n\n", "<pre>\r\n</pre>\r\n", "<a href=" + std::string(120, 'u') + ">",
        "<" + std::string(99, 'x') + ">", "<!" + std::string(97, '-') + ">--> x -->",
        "<!-- " + std::string(100, 'c') + " -> y --->",
    };
    for (bool preformatted : {false, true}) {
        const std::string words =
            (preformatted ? "<pre>" : "") + "plain words\nand more <em>words</em>, "s;
        std::string page;
        for (const std::string& construct : constructs) {
            std::size_t length = construct.size();
            if (preformatted && length > 20) continue;  // the same tags as outside
            for (std::size_t back = 0; back <= length + 1; ++back) {
                bool near_98 = length > 100 && back + 102 >= length && back + 96 <= length;
                if (back > 12 && back + 12 < length && !near_98) continue;
                std::size_t cut =
                    ((page.size() + words.size() + back) / io::block_size + 1) * io::block_size;
                page.append(cut - back - page.size() - words.size(), 'x');
                page += words + construct;
            }
        }
        expect_same(page);
    }
}

// Input that ends inside a tag, comment, entity or escape, at every byte.
TEST(HtmlTxtModel, ConstructsCutShortByTheEnd) {
    for (std::string construct :
         {"<a href=\"x\">"s, "<!-- c -->"s, "&eacute;"s, "&#x41;"s, "\\\\\""s, "\r\n"s,
          "<img src=" + std::string(100, 'p') + ">"}) {
        for (std::size_t length = 0; length <= construct.size(); ++length) {
            std::string page = "text " + construct.substr(0, length);
            SCOPED_TRACE(visible(page));
            expect_same(page);
            expect_same("<pre>" + page);
            expect_same(std::string(io::block_size - 3, 'y') + page);
        }
    }
}

}  // namespace
}  // namespace zet::html
