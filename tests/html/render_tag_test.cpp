// render_tag on its own: what each tag writes, list nesting, references.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/decimal.h"
#include "html/footnotes.h"
#include "html/render_tag.h"
#include "support/capture.h"

namespace zet::html {
namespace {

// The reference numbers as std::to_string writes them, counted up one by one
// across every change in the count of digits up to 100000, and around the
// largest number of eight digits, past which they are worked out otherwise.
TEST(DecimalDigits, AsToStringWritesThem) {
    std::vector<long> numbers;
    for (long number = 1; number <= 100000; ++number) numbers.push_back(number);
    for (long number = 99999990; number <= 100000010; ++number) numbers.push_back(number);
    for (long number : {12345678L, 10000000L, 1000000000L, 2147483647L, 7L, 99999999L})
        numbers.push_back(number);
    if constexpr (sizeof(long) > 4)  // not on Windows
        for (long long number : {4294967296LL, 123456789012345LL, 9223372036854775807LL})
            numbers.push_back(static_cast<long>(number));
    for (long number : numbers) {
        const Decimal& shown = decimal_digits(number);
        std::uint8_t copy[24];
        copy_digits(shown, copy);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(copy), shown.size),
                  std::to_string(number));
    }
}

const std::string rule =
    "\r\n\r\n     ----------------------------------------------------------------------\r\n";

const std::string heading = "\r\n\r\n========== FOOTNOTES ==========\r\n";

struct Rendered {
    std::string out;
    std::string footnotes;  // the lines after the heading
    TagState after;         // the tag state the last tag left
};

// Renders the tags in order from a fresh run, with an open footnote list.
Rendered render(const std::vector<std::string>& tags, bool xref = true, long first_reference = 1) {
    TagState after;
    std::string out = testing::capture("", [&] {
                          tag_state.xref = xref;
                          tag_state.next_reference = first_reference;
                          footnotes::open();
                          for (const std::string& tag : tags) render_tag(tag);
                          after = tag_state;
                          footnotes::append_to_output();
                      }).out;
    std::size_t split = out.rfind(heading);
    return {out.substr(0, split), out.substr(split + heading.size()), after};
}

std::string spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

struct Case {
    std::vector<std::string> tags;
    std::string output;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& tag : c.tags) trace += "<" + tag + ">";
        SCOPED_TRACE(trace);
        EXPECT_EQ(render(c.tags).out, c.output);
    }
}

TEST(RenderTag, BreaksHeadingsAndRules) {
    check({
        {{"title"}, "\r\n"},
        {{"TITLE"}, "\r\n"},
        {{"Title"}, "\r\n"},
        {{"/title"}, "\r\n\r\n"},
        {{"h1"}, "\r\n\r\n"},
        {{"H2 align=center"}, "\r\n\r\n"},
        {{"/h6"}, "\r\n\r\n"},
        {{"p"}, "\r\n\r\n"},
        {{"P align=center"}, "\r\n\r\n"},
        {{"param name=x"}, "\r\n\r\n"},
        {{"blockquote"}, "\r\n"},
        {{"/blockquote"}, "\r\n\r\n"},
        {{"br"}, "\r\n"},
        {{"BR clear=all"}, "\r\n"},
        {{"hr"}, rule},
        {{"hr noshade"}, rule},
        {{"dt"}, "\r\n"},
        {{"dd"}, "\r\n  "},
    });
}

TEST(RenderTag, TagsNoPatternCatchesWriteNothing) {
    check({
        {{""}, ""},
        {{"/p"}, ""},
        {{"/a"}, ""},
        {{"/li"}, ""},
        {{"/dd"}, ""},
        {{"html"}, ""},
        {{"head"}, ""},
        {{"b"}, ""},
        {{"h7"}, ""},
        {{"a"}, ""},
        {{"a\vhref=x"}, ""},
        {{"abbr"}, ""},
        {{"span class=x"}, ""},
        {{"/span"}, ""},
        {{"divx"}, ""},
        {{"thumb"}, ""},
        {{"tab"}, ""},
        {{"d"}, ""},
        {{"/"}, ""},
        {{"//div"}, ""},
        {{"div-x"}, ""},
        {{"/tds"}, ""},
        {{"addresses"}, ""},
        {{"!doctype html"}, ""},
        {{"?xml version=\"1.0\"?"}, ""},
        {{"/b"}, ""},
        {{"t"}, ""},
    });
}

// Block and table tags, opening or closing, keep the words on either side
// apart: the name, up to a blank, "/" or the end, in any case.
TEST(RenderTag, BlockAndTableTagsWriteASpace) {
    for (std::string name :
         {"address", "article", "aside",    "caption",    "center",  "details", "dialog",
          "div",     "dl",      "fieldset", "figcaption", "figure",  "footer",  "form",
          "header",  "main",    "nav",      "section",    "summary", "table",   "tbody",
          "td",      "tfoot",   "th",       "thead",      "tr"}) {
        SCOPED_TRACE(name);
        std::string capitals = name;
        for (char& ch : capitals) ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(render({name, "/" + name, capitals, "/" + capitals}).out, "    ");
        EXPECT_EQ(render({name + " class=x", name + "\tid=y", name + "\r\nx", name + "\fx",
                          name + "/", "/" + name + " ", name + "/>"})
                      .out,
                  "       ");
    }
    check({
        {{"/li", "/ul", "/td", "/tr", "/table", "table", "tr", "td"}, "      "},
        {{"ul", "li", "/li", "/ul"}, "\r\n  * "},
    });
}

TEST(RenderTag, PreSwitchesPreformattedTextWithoutNesting) {
    EXPECT_TRUE(render({"pre width=80"}).after.preformatted);
    Rendered closed = render({"PRE", "pre", "/pre"});
    EXPECT_EQ(closed.out, " ");  // "/pre" writes a space
    EXPECT_FALSE(closed.after.preformatted);
    EXPECT_EQ(render({"/PRE class=x", "/pre"}).out, "  ");
    EXPECT_EQ(render({"pre", "title"}).out, "\r\n");  // tags still break lines inside
    EXPECT_EQ(render({"pre"}).out, "");
}

TEST(RenderTag, LinksAndImagesShareOneNumbering) {
    Rendered rendered = render({"a href=x.html", "img src=logo.gif", "A NAME=top HREF=#top"});
    EXPECT_EQ(rendered.out, " [L:1]  [I:2]  [L:3] ");
    EXPECT_EQ(rendered.footnotes,
              "L:1.  a href=x.html\r\nI:2.  img src=logo.gif\r\n"
              "L:3.  A NAME=top HREF=#top\r\n");
    EXPECT_EQ(rendered.after.next_reference, 4);

    rendered = render({"a href=x.html"}, true, 3);
    EXPECT_EQ(rendered.out, " [L:3] ");
    EXPECT_EQ(rendered.footnotes, "L:3.  a href=x.html\r\n");
}

TEST(RenderTag, ReferencesWriteNothingWithXrefOff) {
    Rendered rendered = render({"a href=x.html", "img src=y"}, false);
    EXPECT_EQ(rendered.out, "");
    EXPECT_EQ(rendered.footnotes, "");
    EXPECT_EQ(rendered.after.next_reference, 1);
}

// A link is "a" and any of the blanks space, TAB, LF, CR and FF.
TEST(RenderTag, LinksBeginWithAAndABlank) {
    Rendered rendered =
        render({"a href=1", "a\thref=2", "A\nHREF=3", "a\r\nhref=4", "a\fhref=5", "a\vhref=6"});
    EXPECT_EQ(rendered.out, " [L:1]  [L:2]  [L:3]  [L:4]  [L:5] ");
    EXPECT_EQ(rendered.footnotes,
              "L:1.  a href=1\r\nL:2.  a\thref=2\r\nL:3.  A HREF=3\r\nL:4.  a  href=4\r\n"
              "L:5.  a\fhref=5\r\n");
}

// A link is an "a" whose attributes name an href, read as a browser reads
// them: a named anchor writes no marker and no footnote, and takes no number.
TEST(RenderTag, AnAnchorWithoutHrefIsNoLink) {
    struct Anchor {
        const char* tag;
        bool link;
    };
    for (Anchor anchor : std::vector<Anchor>{
             {"a href=x", true},
             {"a HREF=\"x\"", true},
             {"a\n  href = 'x'", true},
             {"a name=top href", true},
             {"a href", true},
             {"a href/", true},
             {"a id=\"x\"href=y", true},
             {"a title='a b'  hReF=y", true},
             {"a name=\"intro\"", false},
             {"a id=x", false},
             {"a ", false},
             {"a name=href", false},
             {"a title=\"href=x\"", false},
             {"a title='x href=y'", false},
             {"a hrefs=x", false},
             {"a data-href=x", false},
             {"a xhref=y", false},
             {"a =href", false},
             {"a title=\"unended href=x", false},
         }) {
        SCOPED_TRACE(anchor.tag);
        Rendered rendered = render({anchor.tag, "img src=y"});
        if (anchor.link) {
            EXPECT_EQ(rendered.out, " [L:1]  [I:2] ");
        } else {
            EXPECT_EQ(rendered.out, " [I:1] ");
            EXPECT_EQ(rendered.footnotes, "I:1.  img src=y\r\n");
        }
    }
}

// The footnote holds the tag text up to 4096 bytes, and a longer one its
// first 4093 bytes and "...".
TEST(RenderTag, FootnotesHoldLongTagTextsUpTo4096Bytes) {
    std::string head = "a href=";
    for (std::size_t size : {4095, 4096}) {
        std::string tag = head + std::string(size - head.size(), 'u');
        EXPECT_EQ(render({tag}).footnotes, "L:1.  " + tag + "\r\n") << size;
    }
    for (std::size_t size : {4097, 4098, 10000}) {
        std::string tag = head + std::string(size - head.size(), 'u');
        EXPECT_EQ(render({tag}).footnotes, "L:1.  " + tag.substr(0, 4093) + "...\r\n") << size;
    }
    std::string lines = head + std::string(5000, '\n');
    EXPECT_EQ(render({lines}).footnotes,
              "L:1.  " + head + std::string(4093 - head.size(), ' ') + "...\r\n");
    // The href is read from the whole text; the marker follows it.
    std::string late = "a " + std::string(5000, ' ') + "href=x";
    EXPECT_EQ(render({late}).out, " [L:1] ");
}

// Each CR and LF of the tag text is a space in the footnote line, so that
// every footnote is one line; a NUL ends the tag text.
TEST(RenderTag, FootnoteLinesHoldNoLineEndAndANulEndsTheTagText) {
    using namespace std::string_literals;
    std::string crowded = "img src=\"" + std::string(40, '\n') + std::string(40, '\r') + "x\"";
    Rendered rendered = render({"a href=x\0junk\nmore"s, "a href=\"two\nlines\"",
                                "a\r\nhref=\"three\r\n\r\nlines\"\r", crowded,
                                "img src=" + std::string(80, 'y') + "\n\r\n\r" + "\0\r\n"s});
    EXPECT_EQ(rendered.footnotes,
              "L:1.  a href=x\r\nL:2.  a href=\"two lines\"\r\n"
              "L:3.  a  href=\"three    lines\" \r\n"
              "I:4.  img src=\"" +
                  std::string(80, ' ') +
                  "x\"\r\n"
                  "I:5.  img src=" +
                  std::string(80, 'y') + "    \r\n");
}

TEST(RenderTag, NumberingGoesPastSixteenBits) {
    Rendered rendered = render({"a href=a", "img src=b"}, true, 32767);
    EXPECT_EQ(rendered.out, " [L:32767]  [I:32768] ");
    EXPECT_EQ(rendered.footnotes, "L:32767.  a href=a\r\nI:32768.  img src=b\r\n");
}

TEST(RenderTag, ListsNestAndCount) {
    check({
        {{"ul", "li", "ol", "li", "li", "/ol", "li", "/ul"},
         "\r\n  * \r\n  a.  \r\n  b.  \r\n  * "},
        {{"ol", "li", "ul", "li", "/ul", "li"}, "\r\n1.  \r\n    + \r\n2.  "},
        {{"ol", "li", "li", "/ol", "ol", "li"}, "\r\n1.  \r\n2.  \r\n1.  "},
        {{"menu compact", "li"}, "\r\n  * "},
        {{"ul", "/ol", "li"}, "\r\n"},  // any closing tag closes the innermost list
        {{"ul", "/menu", "ol", "li"}, "\r\n1.  "},
        {{"li"}, "\r\n"},
        {{"link rel=stylesheet"}, "\r\n"},
        {{"ol start=5", "LI"}, "\r\n1.  "},
    });
}

TEST(RenderTag, EachDepthHasItsBulletAndItsFormat) {
    // The first item at each depth, all lists of one kind.
    const std::vector<std::string> numbered = {
        "1.  ",  "a.  ",  "(1)  ", "(a)  ", "[1]  ", "[a]  ", "{1}  ",
        "{a}  ", "<1>  ", "<a>  ", "-1-  ", "-a-  ", "=1=  ", "=a=  ",
    };
    const std::vector<std::string> bullets = {"* ", "+ ", "- ", "= ", "~ ", "> ", "> ", "> "};
    std::vector<std::string> tags;
    for (int depth = 1; depth <= 14; ++depth) {
        tags.push_back("ol");
        SCOPED_TRACE(depth);
        std::vector<std::string> with_item = tags;
        with_item.push_back("li");
        EXPECT_EQ(render(with_item).out, "\r\n" + spaces(2 * (depth - 1)) + numbered[depth - 1]);
    }
    tags.clear();
    for (int depth = 1; depth <= 8; ++depth) {
        tags.push_back("ul");
        SCOPED_TRACE(depth);
        std::vector<std::string> with_item = tags;
        with_item.push_back("li");
        EXPECT_EQ(render(with_item).out, "\r\n" + spaces(2 * depth) + bullets[depth - 1]);
    }
}

TEST(RenderTag, LetterCountsRunPastZ) {
    std::vector<std::string> tags = {"ol", "ol"};
    for (int item = 0; item < 27; ++item) tags.push_back("li");
    std::string out = render(tags).out;
    EXPECT_EQ(out.substr(out.size() - 8), "\r\n  {.  ");
}

std::vector<std::string> repeated(int count, const std::string& tag) {
    return std::vector<std::string>(static_cast<std::size_t>(count), tag);
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(RenderTag, DepthsOutOfRangeActAtTheNearestEnd) {
    check({
        {joined({repeated(15, "ol"), {"li"}}), "\r\n"},      // no format past depth 14
        {joined({{"/ul", "/ol", "ul", "li"}}), "\r\n  * "},  // closing at depth 0 does nothing
        {joined({repeated(25, "ul"), {"li"}}), "\r\n" + spaces(38) + "> "},
        {joined({repeated(25, "ul"), repeated(6, "/ul"), {"li"}}), "\r\n" + spaces(38) + "> "},
        {joined({repeated(25, "ul"), repeated(7, "/ul"), {"li"}}), "\r\n" + spaces(36) + "> "},
        // Depth 20 and beyond share depth 19: an "ol" there makes it numbered.
        {joined({repeated(19, "ul"), {"ol", "/ol", "li"}}), "\r\n"},
        {joined({repeated(5000, "/ul"), {"ol", "li"}}), "\r\n1.  "},
    });
}

}  // namespace
}  // namespace zet::html
