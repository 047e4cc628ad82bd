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

#include "html/entity_tables.h"
#include "html/html_txt.h"
#include "html/html_txt_model.h"
#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"

namespace zet::html {
namespace {

using namespace std::string_literals;

using model::Model;

// Copies printable ASCII (32 to 126) and turns other bytes into \x and two hex digits, so a
// newline shows as \x0a. A backslash is copied as it is, so a page that spells out \x0a in four
// characters looks the same in a trace. The loop reads unsigned char because a negative char would
// reach snprintf sign-extended and print as ffffffe9 instead of e9.
std::string visible(std::string_view bytes) {
    std::string shown;
    for (unsigned char ch : bytes) {
        if (ch >= 32 && ch < 127) {
            shown += static_cast<char>(ch);
        } else {
            // An escape takes four characters and the closing NUL, so five of the eight bytes are
            // used.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            shown += hex;
        }
    }
    return shown;
}

// Runs both on the input, with xref and verbose on and off, and shows the
// first byte where they part.
void expect_same(const std::string& input, bool utf8 = false) {
    // One call makes four runs of html_txt but only two of the model: verbose changes what is
    // expected in the diagnostics, not in the output, so one expected text serves both verbose
    // settings.
    for (bool xref : {true, false}) {
        Model model(input, xref, utf8);
        // This must run before model.lines is read below, since the expected ticks are built from
        // the state the model holds after its run.
        std::string expected = model.run();
        for (bool verbose : {true, false}) {
            auto got = testing::capture(
                input, [xref, utf8] { html_txt(xref, utf8); }, verbose);
            ASSERT_SAME_BYTES(got.out, expected) << "xref " << xref << " utf8 " << utf8;
            // The diagnostics are compared in both settings: verbose must give exactly the ticks
            // for the model's line count, and quiet must give nothing.
            EXPECT_SAME_BYTES(got.diag, verbose ? testing::ticks(model.lines) : "");
        }
    }
}

// Pieces of pages, plain and broken, that random pages are made of.
const std::vector<std::string> pieces = {
    "a",
    "text ",
    "Z",
    "\xe9",
    "\0"s,
    ">",
    ";",
    "#",
    "x",
    "-",
    "--",
    "!",
    "\"",
    "\t",
    " ",
    "\n",
    "\r",
    "\r\n",
    "\\",
    "\\\\",
    "\\\\\"",
    "\\\\&",
    "\\\"",
    "<",
    "< ",
    "<3",
    "<=",
    "&",
    "& ",
    "&#",
    "&#x",
    "&#X4",
    "&#65;",
    "&#x41;",
    "&#0;",
    "&#256;",
    "&#8217;",
    "&#00000000065;",
    "&lt;",
    "&LT;",
    "&gt;",
    "&amp;",
    "&QUOT;",
    "&eacute;",
    "&Eacute;",
    "&EACUTE;",
    "&nbsp;",
    "&Thorn;",
    "&AElig;",
    "&aElig;",
    "&ETH;",
    "&Eth;",
    "&eth;",
    "&abcdefghi;",
    "&abcdefghijk;",
    "&brvbar;",
    "&macr;",
    "&brkbar;",
    "&HIBAR;",
    "&Yuml;",
    "&apos;",
    "&APOS;",
    "&rsquo;",
    "&RSQUO;",
    "&OElig;",
    "&OELIG;",
    "&oelig;",
    "&Prime;",
    "&PRIME;",
    "&trade;",
    "&harr;",
    "&hellip;",
    "&#8482;",
    "&#x2122;",
    "&#X2019;",
    "&#0338;",
    "&#376;",
    "&#x10FFFF;",
    "&#x110000;",
    "&abcdefghijkl;",
    "&foo;",
    "&#146;",
    "&#128;",
    "&#x9C;",
    "&#129;",
    "&#134;",
    "&#159;",
    "&a1;",
    "&1a;",
    "R&D",
    "<p>",
    "</p>",
    "<P align=center>",
    "<pre>",
    "<PRE width=80>",
    "</pre>",
    "<br>",
    "<BR\nclear=all>",
    "<hr>",
    "<title>",
    "</TITLE>",
    "<h1>",
    "</h3>",
    "<h7>",
    "<a href=\"x.html\">",
    "<A NAME=top>",
    "</a>",
    "<a>",
    "<a\thref=x>",
    "<A\nHREF=x>",
    "<a\r\nhref=y>",
    "<a\fname=z>",
    "<a\vhref=v>",
    "<img src=pic.gif>",
    "<IMG>",
    "<blockquote>",
    "<div>",
    "</DIV>",
    "<div\nclass=x>",
    "<td/>",
    "<th>",
    "<thead>",
    "<thumb>",
    "</tr >",
    "<divx>",
    "<dl>",
    "</dl>",
    "<figcaption>",
    "<tab>",
    "<table\tborder=1>",
    "<//div>",
    "<form/>",
    "</blockquote>",
    "<dt>",
    "<dd>",
    "<dl>",
    "<ul>",
    "<UL>",
    "<menu>",
    "<ol>",
    "<ol start=5>",
    "</ul>",
    "</ol>",
    "</menu>",
    "<li>",
    "<LI>",
    "<link rel=x>",
    "<listing>",
    "<!-- c -->",
    "<!---->",
    "<!--->",
    "<!-->",
    "<!--",
    "-->",
    "<!-- <a href=in> -->",
    "<!-x>",
    "<!DOCTYPE>",
    "<?xml?>",
    "<>",
    "</>",
    "<a href=" + std::string(95, 'u') + ">",
    "<a href=\"" + std::string(120, 'v') + "\">",
    "<img src=a\0b>"s,
    "<a href=x\ny>",
    "<a " + std::string(300, 'w'),
    "<a name=n>",
    "<a id='x' href>",
    "<a title=\"href\">",
    "<a name=" + std::string(4100, 'n') + " href=h>",
    "<img src=" + std::string(4090, 'i') + ">",
    "<script>",
    "<SCRIPT src=x>",
    "<script/>",
    "</script>",
    "</SCRIPT >",
    "</script\n",
    "<style>",
    "</style>",
    "</Style/>",
    "<scripts>",
    "</styles>",
    "<stylex>",
    "</scr",
    "<StYlE\tmedia=x>",
    "<scrip>",
    "<sty>",
    "<STRONG>",
    "<s>",
    "<sc",
    "<!->",
    "<!",
};

// Entities as the HTML standard reads them, for pages that declare UTF-8.
const std::vector<std::string> utf8_pieces = {
    "&notit;",
    "&notin;",
    "&amp",
    "&AMP",
    "&ampx",
    "&lt3",
    "&copy2",
    "&#146;",
    "&#146",
    "&#x80",
    "&#x1F600;",
    "&#xD800;",
    "&#xDFFF",
    "&#0;",
    "&#99999999999999;",
    "&#0000000000065;",
    "&CounterClockwiseContourIntegral;",
    "&CounterClockwiseContourIntegralx;",
    "&" + std::string(33, 'a') + ";",
    "&" + std::string(32, 'b') + ";",
    "\xc3\xa9",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "&EACUTE;",
    "&NotEqualTilde;",
    "&nbsp",
    "&fjlig;",
    "&#x;",
    "&#;",
    "&#x3C;",
    "&#X3c",
    "&#x430;",
    "&#12x",
    "&#x4g",
    "<a href=" + std::string(4090, 'u') + "\xe2\x82\xac>",
};

// Strings random pieces together until the page holds at least size bytes. The size is a lower
// bound: the last piece is never trimmed, and the longest one has 4116 bytes, so even a page asked
// for at 10 bytes can pass 4096. The generator is taken by reference, so each call continues the
// sequence and a page depends on all draws before it.
std::string random_page(std::mt19937& random, std::size_t size,
                        const std::vector<std::string>& more = {}) {
    // Both bounds are inclusive, hence the - 1; pieces is never empty, so it cannot wrap. Every
    // entry of the two lists has the same chance, and one listed twice, as "<dl>" is, comes up
    // twice as often.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() + more.size() - 1);
    std::string page;
    while (page.size() < size) {
        std::size_t i = pick(random);
        // Indexes past the end of pieces continue into more: pieces.size() itself picks more[0].
        // With the default empty list, the bound above keeps i inside pieces.
        page += i < pieces.size() ? pieces[i] : more[i - pieces.size()];
    }
    return page;
}

// Tries 160 pages, 40 of each size. The fixed seed repeats them from run to run with the same
// standard library, but adding a piece or changing a size or round count changes the pages drawn
// afterwards.
TEST(HtmlTxtModel, RandomPages) {
    std::mt19937 random(20240607);
    for (std::size_t size : {10, 100, 1000, 10000}) {
        for (int round = 0; round < 40; ++round) {
            std::string page = random_page(random, size);
            // Only the first 400 bytes go into the trace, to keep a failure readable; substr takes
            // a shorter page whole.
            SCOPED_TRACE(visible(page.substr(0, 400)));
            expect_same(page);
            // A failure inside expect_same ends at most that function, so the test has to ask for
            // it here. Stopping at once keeps the trace of the first bad page from being buried
            // under later ones.
            if (HasFailure()) return;
        }
    }
}

TEST(HtmlTxtModel, RandomPagesDeclaringUtf8) {
    std::mt19937 random(2026);
    // The two ways a page declares UTF-8 here are a meta tag and the byte order mark EF BB BF.
    // Either must come first in the page, so it is put before the random part.
    for (const char* declaration : {"<meta charset=\"utf-8\">", "\xef\xbb\xbf"}) {
        for (std::size_t size : {10, 100, 1000, 10000}) {
            for (int round = 0; round < 20; ++round) {
                std::string page = declaration + random_page(random, size, utf8_pieces);
                SCOPED_TRACE(visible(page.substr(0, 400)));
                // The utf8 argument stays false, so the page's own declaration is the only sign of
                // UTF-8 that either side gets.
                expect_same(page);
                if (HasFailure()) return;
            }
        }
    }
}

// With -u, pages in UTF-8 (declared or not), pages declared otherwise and
// pages of other bytes: the output is UTF-8 whatever the page.
const std::vector<std::string> utf8_text_pieces = {
    "\xc3\xa9",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "\xce\xb1\xce\xb2",
    "\xe4\xb8\xad\xe6\x96\x87",
    "\xc3",
    "\xe2\x82",
    "\x80",
    "\xbf",
    "\xed\xa0\x80",
    "\xc0\xaf",
    "\xf4\x90\x80\x80",
    "\xff",
    "<a href=\"caf\xc3\xa9\">",
    "<img src=\xe9\x92>",
    "&#x1F600;",
    "&eacute;",
    "&#146;",
    "<a href=" + std::string(4090, 'u') + "\xe2\x82\xac\xe2\x82\xac>",
    "<a href=" + std::string(4092, 'w') + "\xe9\x92>",
};

// Unlike the test above, this passes utf8 as true, and it mixes in broken sequences: lone
// continuation bytes, cut and overlong forms, a surrogate and a value beyond 10FFFF. Four starts,
// four sizes and twelve rounds give 192 pages.
TEST(HtmlTxtModel, RandomPagesWithUtf8Output) {
    std::mt19937 random(21);
    for (const char* start :
         {"", "\xef\xbb\xbf", "<meta charset=utf-8>", "<meta charset=latin1>"}) {
        for (std::size_t size : {10, 100, 1000, 6000}) {
            for (int round = 0; round < 12; ++round) {
                std::string page = start + random_page(random, size, utf8_text_pieces);
                SCOPED_TRACE(visible(page.substr(0, 400)));
                expect_same(page, true);
                if (HasFailure()) return;
            }
        }
    }
    // Valid UTF-8 for the first 4096 bytes, whatever follows; a sequence cut
    // at the 4096th byte.
    for (std::size_t back : {0, 1, 2, 3}) {
        // The four-byte character starts at offset 4096 - back, so back of its bytes lie within
        // the first 4096: with 2, F0 9F lie before the limit and 98 80 after it. The lone E9,
        // which is not valid UTF-8, always falls beyond the limit.
        std::string page = std::string(4096 - back, 'a') + "\xf0\x9f\x98\x80 \xe9 \xc3\xa9";
        expect_same(page, true);
        // Here the input itself ends at byte 4096, so with back 1 to 3 the character is never
        // completed.
        expect_same(page.substr(0, 4096), true);
    }
}

// Several input and output blocks of random pages, deep lists among them.
TEST(HtmlTxtModel, RandomPagesOverManyBlocks) {
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        std::string page = random_page(random, 3 * io::block_size + 1000);
        // Puts in "<ul><li>" for the 13 even values of i and "<ol>" for the 12 odd ones. The
        // middle is worked out anew as the page grows, and an insertion may split whatever stands
        // there.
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
        "<br clear=all>",
        "<a href=\"across.html\">",
        "<!-- a <b> c -->",
        "<!---->",
        "&eacute;",
        "&#x41;",
        "&#65;",
        "R&D and more",
        "&abcdefghijk;",
        "\\\\\"",
        "\\\\&",
        "&rsquo;",
        "&Prime;",
        "&#8230;",
        "&#x2122;",
        "<a\r\nhref=\"over\nlines\">",
        "</td></tr>",
        "\\\\\\\"",
        "\r\n",
        "\n\n",
        "<pre>\r\n</pre>\r\n",
        "<a href=" + std::string(120, 'u') + ">",
        "<" + std::string(99, 'x') + ">",
        "<!" + std::string(97, '-') + ">--> x -->",
        "<!-- " + std::string(100, 'c') + " -> y --->",
        "<script>a<p>b</script>",
        "<STYLE type=x>p{}</stYle >",
        "<script\n>x</script\r>",
        "<style>x</styles></style/>",
        "<!-->",
        "<!--->",
        "<a name=\"n\">",
        "<a name=" + std::string(4100, 'n') + " href=h>",
        "<a id=" + std::string(4100, 'i') + ">",
    };
    for (bool preformatted : {false, true}) {
        // The words open "<pre>" again before every construct, so one that closes it does not take
        // the later ones out of preformatted text.
        const std::string words =
            (preformatted ? "<pre>" : "") + "plain words\nand more <em>words</em>, "s;
        std::string page;
        for (const std::string& construct : constructs) {
            std::size_t length = construct.size();
            if (preformatted && length > 20) continue;  // the same tags as outside
            // back is how many bytes before the block end the construct begins: at 0 it starts the
            // next block, at length it ends exactly with the block, and at length + 1 one more
            // byte follows it there.
            for (std::size_t back = 0; back <= length + 1; ++back) {
                // True when 96 to 102 bytes of a long construct are left for the next block. The
                // tests add to back instead of subtracting from length, because an unsigned
                // difference could wrap.
                bool near_98 = length > 100 && back + 102 >= length && back + 96 <= length;
                // Skips cuts in the middle of a construct to keep the page small. For one of 129
                // bytes, back takes the values 0 to 12, 27 to 33 and 117 to 130.
                if (back > 12 && back + 12 < length && !near_98) continue;
                // Finds the first block end strictly beyond the page, the words and back, so the
                // padding below is at least one byte and its unsigned subtraction cannot wrap. On
                // an empty page with the 37 bytes of plain words and back 5, the padding is
                // block_size - 42 and the construct begins at block_size - 5.
                std::size_t cut =
                    ((page.size() + words.size() + back) / io::block_size + 1) * io::block_size;
                page.append(cut - back - page.size() - words.size(), 'x');
                page += words + construct;
            }
        }
        expect_same(page);
    }
}

// The same on a page that declares UTF-8, for its entities.
TEST(HtmlTxtModel, Utf8EntitiesAcrossInputBlockEnds) {
    const std::string declaration = "<meta charset=utf-8>";
    const std::vector<std::string> constructs = {"&CounterClockwiseContourIntegral;",
                                                 "&notit;",
                                                 "&amp",
                                                 "&#x1F600;",
                                                 "&#0000000000000000065",
                                                 "R&D and more",
                                                 "&" + std::string(33, 'a') + ";"};
    // The page starts with the declaration, so its 20 bytes count in page.size() and the cuts
    // below still fall on true block ends of the input.
    std::string page = declaration;
    const std::string words = "plain words\nand more <em>words</em>, ";
    for (const std::string& construct : constructs) {
        // No cut is skipped here, as the longest construct has only 35 bytes.
        for (std::size_t back = 0; back <= construct.size() + 1; ++back) {
            std::size_t cut =
                ((page.size() + words.size() + back) / io::block_size + 1) * io::block_size;
            page.append(cut - back - page.size() - words.size(), 'x');
            page += words + construct;
        }
    }
    expect_same(page);
    // And with -u, UTF-8 text across the block ends.
    page = "";
    // The last entry is E2 82 followed by the letter x, a sequence broken off by plain text; x is
    // no hex digit, so the escape ends before it. The s suffixes make the list one of std::string,
    // whose size() the loop needs.
    for (const std::string& construct :
         {"\xf0\x9f\x98\x80"s, "\xe2\x82\xac"s, "\xc3\xa9"s, "\xe2\x82x"s}) {
        for (std::size_t back = 0; back <= construct.size() + 1; ++back) {
            std::size_t cut =
                ((page.size() + words.size() + back) / io::block_size + 1) * io::block_size;
            page.append(cut - back - page.size() - words.size(), 'x');
            page += words + construct;
        }
    }
    expect_same(page, true);
}

// Input that ends inside a tag, comment, entity or escape, at every byte.
TEST(HtmlTxtModel, ConstructsCutShortByTheEnd) {
    for (std::string construct :
         {"<a href=\"x\">"s, "<!-- c -->"s, "&eacute;"s, "&#x41;"s, "\\\\\""s, "\r\n"s,
          "<img src=" + std::string(100, 'p') + ">"}) {
        // Both ends are included: length 0 leaves just "text " and the last round has the whole
        // construct, so "&#x41;" gives seven pages.
        for (std::size_t length = 0; length <= construct.size(); ++length) {
            std::string page = "text " + construct.substr(0, length);
            SCOPED_TRACE(visible(page));
            expect_same(page);
            expect_same("<pre>" + page);
            // The block ends after "tex", so the construct begins two bytes into the second block
            // and the input stops soon after a refill.
            expect_same(std::string(io::block_size - 3, 'y') + page);
        }
    }
}

}  // namespace
}  // namespace zet::html
