// html_txt against the plain model of its rules in html_txt_model.h, written a
// byte at a time, on random pages and on pages built to put every construct
// across the end of an input block: the fast scanner must write the very same
// bytes.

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
#include "html/html_txt_model.h"
#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"

namespace zet::html {
namespace {

using namespace std::string_literals;

using model::Model;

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
                [xref] { html_txt(xref); },
                verbose);
            ASSERT_SAME_BYTES(got.out, expected) << "xref " << xref;
            EXPECT_SAME_BYTES(got.diag, verbose ? testing::ticks(model.lines) : "");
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
    "<a " + std::string(300, 'w'), "<a name=n>", "<a id='x' href>", "<a title=\"href\">",
    "<a name=" + std::string(4100, 'n') + " href=h>", "<img src=" + std::string(4090, 'i') + ">",
    "<script>", "<SCRIPT src=x>", "<script/>", "</script>", "</SCRIPT >", "</script\n",
    "<style>", "</style>", "</Style/>", "<scripts>", "</styles>", "<stylex>", "</scr",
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
        "<script>a<p>b</script>", "<STYLE type=x>p{}</stYle >", "<script\n>x</script\r>",
        "<style>x</styles></style/>", "<!-->", "<!--->", "<a name=\"n\">",
        "<a name=" + std::string(4100, 'n') + " href=h>", "<a id=" + std::string(4100, 'i') + ">",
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
