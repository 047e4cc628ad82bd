// html_txt in-process: text, line ends, entities, tags, escapes, footnotes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "html/entity_tables.h"
#include "html/html_txt.h"
#include "html/render_tag.h"
#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"

namespace zet::html {
namespace {

using namespace std::string_literals;
using testing::capture;
using testing::ticks;

// Feeds whole pages, held in strings, to the converter and compares the bytes that come back with
// literal expectations. Most tests go through a table of named cases with references off; those
// about footnotes or the spinner run the conversion directly and look at the captured output and
// diagnostics. Several loops pad the page against io::block_size, so that a tag, entity or escape
// is cut at a chosen byte between two input blocks. The last test runs in child processes, because
// it lowers a limit of the whole process.
const std::string heading = "\r\n\r\n========== FOOTNOTES ==========\r\n";

// Turning verbose on is what makes the spinner ticks appear in the diag part of the result. The
// text itself is in out, followed by the heading and the footnotes when xref is on.
testing::Captured convert(const std::string& input, bool xref, bool verbose = false) {
    auto run = [xref] { html_txt(xref); };
    return capture(input, run, verbose);
}

// The text alone, with xref off.
std::string text_of(const std::string& input) { return convert(input, false).out; }

// Input and output are std::string and not C strings, because some cases hold a NUL byte, written
// with the s suffix so that the bytes after it survive.
struct Case {
    const char* name;
    std::string input;
    std::string output;
};

// A case that differs does not stop the loop, and the trace names it. The pages run with xref off,
// so a link in a case writes neither a marker nor a footnote.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SAME_BYTES(text_of(c.input), c.output);
    }
}

TEST(HtmlTxt, TextAndLineEnds) {
    // In the preformatted case the two spaces before x have different sources: "</pre>" writes
    // one, and the CR LF after it, now outside the preformatted text, becomes the other. A lone CR
    // is dropped in plain text but kept inside pre.
    check({
        {"empty", "", ""},
        {"CR LF and LF become one space", "one\r\ntwo\nthree", "one two three"},
        {"lone CR dropped", "a\rb", "ab"},
        {"spaces and tabs kept", "a  \t b", "a  \t b"},
        {"other bytes pass", "x>y\0\xe9\xff\x1a"s, "x>y\0\xe9\xff\x1a"s},
        {"preformatted keeps line ends", "<pre>one\r\ntwo\nthree\r</pre>\r\nx",
         "one\r\ntwo\nthree\r  x"},
        {"tags still break lines in pre", "<pre>a<br>b</pre>", "a\r\nb "},
        {"runs of 16 and more", "0123456789abcdef one\r\ntwo\nthree\r 0123456789abcdef&lt;",
         "0123456789abcdef one two three 0123456789abcdef<"},
        {"runs of 16 and more in pre",
         "<pre>0123456789abcdef one\r\ntwo\nthree\r 0123456789abcdef&lt;",
         "0123456789abcdef one\r\ntwo\nthree\r 0123456789abcdef<"},
    });
}

TEST(HtmlTxt, Entities) {
    check({
        {"lt in any case", "&lt;&LT;&Lt;", "<<<"},
        {"gt amp quot", "&gt;&amp;&QUOT;", ">&\""},
        {"exact name first", "&Eacute;&eacute;&AElig;&aelig;&THORN;", "\xc9\xe9\xc6\xe6\xde"},
        {"then the lowercased name", "&EACUTE;&Thorn;&NBSP;", "\xe9\xfe\xa0"},
        {"nbsp and the names of 166 and 175", "&nbsp;&brvbar;&macr;&yuml;", "\xa0\xa6\xaf\xff"},
        {"old names of 166 and 175", "&brkbar;&hibar;&BRKBAR;", "\xa6\xaf\xa6"},
        {"apostrophe in any case", "don&apos;t &APOS;", "don't '"},
        {"decimal", "&#65;&#233;&#0065;",
         "A\xe9"
         "A"},
        {"hex", "&#x41;&#X41;&#xE9;&#xe9;", "AA\xe9\xe9"},
        {"no byte for 0 or above 255", "a&#0;&#321;&#376;&#9731;&#x110000;&#99999999;b", "ab"},
        {"unknown names vanish", "a&foo;&eacutex;&x1;b", "ab"},
        {"11-byte name is an entity", "a&abcdefghijk;b", "ab"},
        {"12-byte name is text", "&abcdefghijkl;", "&abcdefghijkl;"},
        {"12-byte number is text", "&#00000000065;", "&#00000000065;"},
        {"128 to 159 are windows-1252, then stand-ins",
         "&#128;&#146;&#150;&#151;&#153;&#x8C;&#x9C;&#x93;x&#x94;", "EUR'---(TM)OEoe\"x\""},
        {"128 to 159 without a stand-in", "a&#134;&#376;&#159;b", "ab"},
        {"the five that windows-1252 leaves free", "&#129;&#141;&#143;&#144;&#157;",
         "\x81\x8d\x8f\x90\x9d"},
    });
}

// A page that declares UTF-8 (a byte order mark, or a meta element among its
// first 1024 bytes) is written in UTF-8 alone: its entities too, read as the
// HTML standard reads them.
TEST(HtmlTxt, PagesDeclaringUtf8GetTheirEntitiesInUtf8) {
    // The element itself writes nothing, so it can go in front of a case without changing the
    // expected text.
    const std::string meta = "<meta charset=\"utf-8\">";
    check({
        {"a page in UTF-8", meta + "<p>caf\xc3\xa9 &eacute; &mdash; &euro;</p>",
         "\r\n\r\ncaf\xc3\xa9 \xc3\xa9 \xe2\x80\x94 \xe2\x82\xac"},
        {"byte order mark", "\xef\xbb\xbf&eacute;&#8217;", "\xef\xbb\xbf\xc3\xa9\xe2\x80\x99"},
        {"http-equiv",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">&copy;",
         "\xc2\xa9"},
        {"numbers beyond 255 exactly", meta + "&#321;&#x1F600;&#x10FFFF;",
         "\xc5\x81\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
        {"numbers without a semicolon, of any length",
         meta + "&#65 &#x00000000000041x&#0000000000233;", "A Ax\xc3\xa9"},
        {"0, surrogates and beyond 10FFFF", meta + "&#0;&#xD800;&#xdfff;&#x110000;&#99999999999;",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"128 to 159 are windows-1252", meta + "&#146;&#128;&#129;",
         "\xe2\x80\x99\xe2\x82\xac\xc2\x81"},
        {"names of the HTML standard", meta + "&alpha;&hearts;&NotEqualTilde;&Yuml;",
         "\xce\xb1\xe2\x99\xa5\xe2\x89\x82\xcc\xb8\xc5\xb8"},
        {"the longest name, 32 bytes", meta + "&CounterClockwiseContourIntegral;", "\xe2\x88\xb3"},
        {"old names without a semicolon", meta + "&amp &lt;&copy2 &eacute.",
         "& <\xc2\xa9"
         "2 \xc3\xa9."},
        {"the longest old name that begins it", meta + "&notit; &notin; &ampx",
         "\xc2\xacit; \xe2\x88\x89 &x"},
        {"case is part of a name, then lowercased", meta + "&EACUTE;&Eacute;&AMP;",
         "\xc3\xa9\xc3\x89&"},
        {"an unknown name vanishes", meta + "a&foo;&abcdefghijklmnopqrstuvwxyz012345;b", "ab"},
        {"not an entity", meta + "R&D &; &# &#x; &#xg &", "R&D &; &# &#x; &#xg &"},
        {"a name over 32 bytes", meta + "&" + std::string(33, 'a') + ";",
         "&" + std::string(33, 'a') + ";"},
        {"latin-1 page keeps its bytes", "&eacute;&mdash;", "\xe9--"},
    });
    // The head is block_size - back bytes long with the meta element counted in, so the "&" stands
    // exactly back bytes before the block end. The longest entity here takes 33 bytes with its "&"
    // and ";", so 1 to 32 cut it at each inner byte and 33 to 36 let it fit whole. The expected
    // text leaves out the meta element's bytes, which write nothing.
    for (std::size_t back = 1; back <= 36; ++back) {
        std::string head = meta + std::string(io::block_size - back - meta.size(), 'x');
        SCOPED_TRACE(back);
        EXPECT_EQ(text_of(head + "&CounterClockwiseContourIntegral;y"),
                  head.substr(meta.size()) + "\xe2\x88\xb3y");
        EXPECT_EQ(text_of(head + "&notit;y"), head.substr(meta.size()) + "\xc2\xacit;y");
        EXPECT_EQ(text_of(head + "&#x1F600;y"), head.substr(meta.size()) + "\xf0\x9f\x98\x80y");
        EXPECT_EQ(text_of(head + "R&D"), head.substr(meta.size()) + "R&D");
    }
    // A footnote cut between characters.
    std::string link = "a href=" + std::string(4085, 'u') + "\xc3\xa9\xe2\x82\xac";  // 4097 bytes
    // The link is one byte over 4096, so it is shortened. A cut after 4093 bytes would fall inside
    // the two-byte character that starts after byte 4092 (7 + 4085), so the cut moves back to 4092
    // and the footnote stays valid UTF-8.
    EXPECT_EQ(convert(meta + "<" + link + ">", true).out,
              " [L:1] " + heading + "L:1.  " + link.substr(0, 4092) + "...\r\n");
}

// Characters beyond 255 that pages use often come out as the text shown,
// by name (exact, then lowercased, after the Latin-1 names) and by number.
TEST(HtmlTxt, CommonCharactersBeyond255AsText) {
    // The order of the lookups shows in "&Yuml;": no Latin-1 name matches it exactly, but its
    // lowercased form does, and that wins before the names beyond 255 are tried, giving 0xff.
    // "&PRIME;" likewise falls to the lowercased "prime" and gives "'", not the double quote of
    // "&Prime;".
    check({
        {"quotes", "don&rsquo;t &lsquo;a&rsquo; &ldquo;b&rdquo; &sbquo;c&bdquo;",
         "don't 'a' \"b\" 'c\""},
        {"dashes and dots", "a&ndash;b&mdash;c&hellip;&minus;1", "a-b--c...-1"},
        {"spaces", "a&ensp;b&emsp;c&thinsp;d", "a b c d"},
        {"exact case first", "&OElig;&oelig;&Scaron;&scaron;&Prime;&prime;", "OEoeSs\"'"},
        {"then lowercased", "&OELIG;&SCARON;&PRIME;&Trade;&EURO;", "oes'(TM)EUR"},
        {"arrows and signs", "&larr;&rarr;&harr;&ne;&le;&ge;&bull;&trade;", "<--><->!=<=>=*(TM)"},
        {"Latin-1 names come first", "&Yuml;&yuml;", "\xff\xff"},
        {"decimal", "&#8217;&#8211;&#8230;&#338;&#0008364;", "'-...OEEUR"},
        {"hex", "&#x2019;&#X2014;&#x2122;&#x152;", "'--(TM)OE"},
        {"a name of another character", "a&alpha;&Yuml;&hearts;b",
         "a\xff"
         "b"},
    });
    // Walks the table itself, so an entry added there is tested by name, in decimal and in hex
    // without a new case here. The parentheses show that nothing next to the entity is consumed.
    for (const TextEntity& entity : text_entities) {
        SCOPED_TRACE(std::string(entity.name));
        char hex[16];
        std::snprintf(hex, sizeof hex, "&#x%x;", entity.code);
        std::string text(entity.text);
        EXPECT_EQ(text_of("(&" + std::string(entity.name) + ";)"), "(" + text + ")");
        EXPECT_EQ(text_of("&#" + std::to_string(entity.code) + ";" + hex), text + text);
        // With more than 16 bytes behind it, a number is read from the block at hand.
        std::string behind = " and more text behind";
        EXPECT_EQ(text_of(hex + behind), text + behind);
        EXPECT_EQ(text_of("&#" + std::to_string(entity.code) + ";" + behind), text + behind);
    }
}

TEST(HtmlTxt, AmpersandsThatBeginNoEntityAreText) {
    // An "&" that begins no entity is written alone and the scan goes on with the very next byte.
    // In the last case the line end after "&amp" still becomes a space, the second of two "&"
    // still starts "&lt;", and "<br>" after an "&" still breaks the line.
    check({
        {"no semicolon", "R&D and more text", "R&D and more text"},
        {"space after", "Tom & Jerry; x", "Tom & Jerry; x"},
        {"empty name", "&;", "&;"},
        {"hash alone", "&#;", "&#;"},
        {"hex mark alone", "&#x;", "&#x;"},
        {"letter in a number", "&#12a;", "&#12a;"},
        {"punctuation in a name", "&a-b;", "&a-b;"},
        {"digit first", "&1a;", "&1a;"},
        {"at the end", "a&", "a&"},
        {"cut short", "x &eacute", "x &eacute"},
        {"the byte after is scanned", "&amp\n&&lt;&<br>", "&amp &<&\r\n"},
    });
}

TEST(HtmlTxt, Tags) {
    std::string long_tail(300, 'x');
    // A tag cut off by the end of input is still rendered: "x<br" ends in a line break. In the
    // long comment the "->" after the link does not close it, since a ">" and not a dash stands
    // before it; only the "-->" that follows does.
    check({
        {"less-than before a space, digit or =", "a < b, x<3, y<=z, <", "a < b, x<3, y<=z, <"},
        {"empty tag", "a<>b", "ab"},
        {"unknown tags vanish", "<html><B>bold</B></html>", "bold"},
        {"declarations", "<!DOCTYPE html><?xml version=\"1.0\"?>x", "x"},
        {"a long tag is dropped whole", "<br class=" + long_tail + ">after", "\r\nafter"},
        {"a tag over several input blocks", "<br " + std::string(3 * io::block_size, 'x') + ">z",
         "\r\nz"},
        {"a comment over several input blocks",
         "<!--" + std::string(3 * io::block_size, '-') + "<a href=x>->-->z", "z"},
        {"tag text keeps no line end", "<br\nclear=all>x", "\r\nx"},
        {"input ends inside a tag", "x<br", "x\r\n"},
        {"input ends inside a long tag", "x<b " + long_tail, "x"},
    });
}

TEST(HtmlTxt, CommentsWriteNothingWhateverTheyHold) {
    // The dashes that open a comment may also close it, so "<!-->" and "<!--->" are complete, but
    // "<!--x>" runs on to the next "-->". "<!-x>" has one dash only and is dropped as an ordinary
    // unknown tag.
    check({
        {"plain", "a<!-- note -->b", "ab"},
        {"<!--> is an empty comment", "one<!-->two<!-- c -->three", "onetwothree"},
        {"<!---> is an empty comment", "one<!--->two", "onetwo"},
        {"<!--x> opens one", "one<!--x>two-->three", "onethree"},
        {"with tags inside", "a<!--\n<li><a href=x>gone</a>\n-->b", "ab"},
        {"empty", "a<!---->b", "ab"},
        {"dashes before the end", "a<!-- x --- y ---->b", "ab"},
        {"not ended by ->", "a<!-- x ->y-->b", "ab"},
        {"not a comment", "a<!-x>b", "ab"},
        {"unended", "a<!-- x > y", "a"},
    });
}

// What a script or style element holds is never shown: from its start tag
// to its end tag, nothing is written and no tag inside is rendered.
TEST(HtmlTxt, ScriptsAndStylesWriteNothing) {
    // The end tag stops at its first ">", even a quoted one, which is why the text \">b\" with its
    // leading quote is shown in the case with foo. The "<pre>" inside a script must not take
    // effect: the line end after the script still becomes a space.
    check({
        {"script", "a<script>if (x<y) document.write('<p>z')</script>b", "ab"},
        {"style", "a<style type=\"text/css\">p { color: red }</style>b", "ab"},
        {"any case", "a<SCRIPT>x</Script>b<STYLE>y</sTyLe >c", "abc"},
        {"after the name a blank or /",
         "a<script\tsrc=x>1</script>b<script\n>2</script\n>c"
         "<style/>3</style/>d<script\f>4</script\r>e",
         "abcde"},
        {"the end tag up to its >", "a<script>x</script foo=\">\">b", "a\">b"},
        {"other names are tags", "a<scripts>b</scripts><styles>c<scriptx>d", "abcd"},
        {"tags inside are not rendered", "a<script><a href=x><br><pre></script>b\nc", "ab c"},
        {"end tags of others do not end it", "a<style></script></styles><p></style>b", "ab"},
        {"a near miss, then the end", "a<script></scrip></script-x></script>b", "ab"},
        {"comments inside do not matter", "a<script><!-- </script> -->b", "a -->b"},
        {"unclosed runs to the end", "a<script>x<p>y", "a"},
        {"unclosed end tag", "a<script>x</script", "a"},
        {"in a comment it is no script", "a<!-- <script> -->b", "ab"},
    });
    // Over block ends: the end tag cut at every byte.
    for (std::size_t back = 1; back <= 12; ++back) {
        // The 8 subtracted is the length of "<script>", so the end tag starts back bytes before
        // the block end. "</script>" is 9 bytes and "</SCRIPT\n>" 10, plus the stray "<" before
        // it, so twelve steps reach past each of them. "</scripty>" checks that a near miss over
        // the cut does not end the script.
        std::string head = "<script>" + std::string(io::block_size - back - 8, 'x');
        SCOPED_TRACE(back);
        EXPECT_EQ(text_of(head + "</script>y"), "y");
        EXPECT_EQ(text_of(head + "<</SCRIPT\n>y"), "y");
        EXPECT_EQ(text_of(head + "</scripty></script>z"), "z");
    }
    // The link inside the script must not take a number either, so the one after it is still L:1.
    EXPECT_EQ(convert("<script><a href=x></script><a href=y>", true).out,
              " [L:1] " + heading + "L:1.  a href=y\r\n");
}

TEST(HtmlTxt, BackslashEscapes) {
    // Only two backslashes directly before a quote or an ampersand are an escape: both go, and an
    // escaped "&" starts no entity. With three and a quote, the first is followed by two more
    // backslashes and is written as it is; the remaining two and the quote then give the quote
    // alone.
    check({
        {"backslash backslash quote", "\\\\\"", "\""},
        {"backslash backslash ampersand", "\\\\&lt;", "&lt;"},
        {"backslash quote", "\\\"x", "\\\"x"},
        {"two backslashes", "C:\\\\dir", "C:\\\\dir"},
        {"then a tag", "cmd \\<br>next", "cmd \\\r\nnext"},
        {"then an entity", "\\&lt;", "\\<"},
        {"then a line end", "a\\\r\nb", "a\\ b"},
        {"three backslashes and a quote", "\\\\\\\"", "\\\""},
        {"backslash at the end", "a\\", "a\\"},
        {"two at the end", "a\\\\", "a\\\\"},
        {"then NUL", "\\\0x"s, "\\\0x"s},
    });
}

TEST(HtmlTxt, EntitiesTagsAndEscapesAcrossInputBlocks) {
    // The head fills the block up to back bytes, so a back of 1 leaves only the first byte of the
    // entity, tag or escape in the first block and the rest must be joined from the next.
    for (std::size_t back = 1; back <= 12; ++back) {
        std::string head(io::block_size - back, 'x');
        SCOPED_TRACE(back);
        EXPECT_EQ(text_of(head + "&eacute;y"), head + "\xe9y");
        EXPECT_EQ(text_of(head + "R&D and more"), head + "R&D and more");
        EXPECT_EQ(text_of(head + "<br clear=all>y"), head + "\r\ny");
        EXPECT_EQ(text_of(head + "<!-- a -->y"), head + "y");
        EXPECT_EQ(text_of(head + "\\\\\"y"), head + "\"y");
    }
    // The first block holds "<" and 49 bytes of the 298-byte tag text, the next block the other
    // 249. The footnote must show them joined without a gap.
    std::string head(io::block_size - 50, 'x');
    std::string footnote = "a href=" + std::string(91, 'u') + std::string(200, 'v');
    auto converted = convert(head + "<" + footnote + ">y", true).out;
    EXPECT_EQ(converted, head + " [L:1] y" + heading + "L:1.  " + footnote + "\r\n");
    // A tag longer than a footnote holds, over the block end: its href is
    // found past the bytes kept.
    std::string anchor = "a name=" + std::string(5000, 'n');
    // Without an href the anchor gets no marker and no footnote, only the heading remains. With
    // one, the footnote is cut at 4093 bytes, so the href that earned it is not visible in it. The
    // marker text also serves as the flag: an empty one means that no footnote line is expected.
    for (const auto& [tail, shown] : {std::pair{"", ""}, std::pair{" href=h", " [L:1] "}}) {
        converted = convert(head + "<" + anchor + tail + ">y", true).out;
        std::string footnotes = *shown ? "L:1.  " + anchor.substr(0, 4093) + "...\r\n" : "";
        EXPECT_SAME_BYTES(converted, head + shown + "y" + heading + footnotes);
    }
}

TEST(HtmlTxt, SpinnerTicksPerLineEndOfTheText) {
    // Five ticks: after a, after the link, the CR LF inside pre counted once, after "&amp" and
    // after the backslash. The line end inside the tag is not part of the text and does not count.
    auto run = convert("a\nb<a\nhref=x>\n<pre>c\r\nd</pre>&amp\n\\\n", false, true);
    EXPECT_EQ(run.out, "a b c\r\nd &amp \\ ");
    EXPECT_EQ(run.diag, ticks(5));

    std::string lines, spaced;
    // The number of dots cycles from 0 to 39, so lines are 15 to 54 bytes long and the line ends
    // fall at shifting places in the blocks. The page comes to 1,035,000 bytes.
    for (int i = 0; i < 30000; ++i) {
        lines += "a line of text" + std::string(static_cast<std::size_t>(i % 40), '.') + "\n";
        spaced += "a line of text" + std::string(static_cast<std::size_t>(i % 40), '.') + " ";
    }
    run = convert(lines, false, true);  // runs across input and output blocks
    EXPECT_SAME_BYTES(run.out, spaced);
    EXPECT_SAME_BYTES(run.diag, ticks(30000));
}

TEST(HtmlTxt, FootnotesFollowTheText) {
    // A marker carries a space on each side, which adds to the space already in the text; hence
    // the doubled spaces before [I:2] and [L:3]. Links and images draw from one count, and the tag
    // keeps its own case in the footnote.
    auto run =
        convert("<a href=one.html>one</a>, <img src=pic.gif>, <A HREF=two\nlines>two</A>", true);
    EXPECT_EQ(run.out,
              " [L:1] one,  [I:2] ,  [L:3] two" + heading +
                  "L:1.  a href=one.html\r\nI:2.  img src=pic.gif\r\nL:3.  A HREF=two lines\r\n");
    EXPECT_EQ(run.diag, "");
}

TEST(HtmlTxt, FootnoteHoldsTheTagTextUpTo4096Bytes) {
    std::string exact = "a href=" + std::string(4089, 'x');  // 4096 bytes
    // Exactly 4096 bytes are shown unchanged. One byte more gives 4093 bytes and three dots, which
    // is 4096 again. A link that the end of input cuts off still gets its marker and footnote.
    EXPECT_EQ(convert("<" + exact + ">", true).out,
              " [L:1] " + heading + "L:1.  " + exact + "\r\n");
    EXPECT_EQ(convert("<" + exact + "y>", true).out,
              " [L:1] " + heading + "L:1.  " + exact.substr(0, 4093) + "...\r\n");
    EXPECT_EQ(convert("<a href=x", true).out, " [L:1] " + heading + "L:1.  a href=x\r\n");
}

// Tag texts of 1 to 40 bytes with a CR, LF, TAB or NUL at each place: the
// footnote shows a CR or LF as a space and ends at a NUL, wherever they stand
// among the pieces in which the text is copied.
TEST(HtmlTxt, FootnoteLineEndsAndNulAtEveryPlace) {
    // The first 7 bytes, "a href=", are left alone so that every text stays a link; sizes 8 to 40
    // thus vary a value of 1 to 33 bytes. That makes 561 places with four odd bytes each, 2244
    // conversions. A TAB is expected unchanged.
    for (std::size_t size = 8; size <= 40; ++size) {
        for (std::size_t at = 7; at < size; ++at) {
            for (char odd : {'\r', '\n', '\t', '\0'}) {
                std::string text = "a href=" + std::string(size - 7, 'x');
                text[at] = odd;
                std::string shown = text;
                if (odd == '\0') shown.resize(at);
                if (odd == '\r' || odd == '\n') shown[at] = ' ';
                // The odd byte is streamed as a number, since a raw CR or NUL would spoil the
                // failure message.
                EXPECT_SAME_BYTES(convert("<" + text + ">", true).out,
                                  " [L:1] " + heading + "L:1.  " + shown + "\r\n")
                    << size << " bytes, byte " << int(odd) << " at " << at;
            }
        }
    }
}

TEST(HtmlTxt, HeadingAloneWithoutReferences) {
    // With xref on, the heading is written even for an empty page. With it off, the link leaves
    // just its text.
    EXPECT_EQ(convert("text", true).out, "text" + heading);
    EXPECT_EQ(convert("", true).out, heading);
    EXPECT_EQ(convert("<a href=x>text</a>", false).out, "text");
}

TEST(HtmlTxt, EveryRunStartsFromAFreshState) {
    // This run ends with preformatted text on, two lists open and number 1 used; its result is
    // ignored. Were any of that kept, the next run would show a bare LF instead of a space, a list
    // item instead of a plain line break, or a marker L:2.
    convert("<pre><ol><ol><a href=x>", true);
    EXPECT_EQ(convert("a\nb<li><a href=y>", true).out,
              "a b\r\n [L:1] " + heading + "L:1.  a href=y\r\n");
}

TEST(HtmlTxt, ManyReferencesStayNumberedOnce) {
    std::string page;
    // References count from 1 and the href values from 0, so footnote 32768 holds 32767. That
    // number is the first past a signed 16-bit count.
    for (int i = 0; i < 40000; ++i) page += "<a href=" + std::to_string(i) + ">";
    std::string out = convert(page, true).out;
    EXPECT_NE(out.find(" [L:40000] " + heading), std::string::npos);
    EXPECT_NE(out.find("\r\nL:32768.  a href=32767\r\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\r\nL:40000.  a href=39999\r\n"));
}

#ifndef _WIN32
// With no file descriptor left, the footnote file cannot be made: the run ends
// with a failure before it reads or writes anything, never as a success.
TEST(HtmlTxtDeathTest, NoFootnoteFileIsAFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs file descriptors of its own at exit";
#endif
    // In the fast style the child is forked and runs the statement at once. The descriptor limit
    // is lowered in the child alone, so the parent can go on converting afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The file is made only when the list outgrows its buffer in memory.
    std::string many_links;
    // The footnote lines of these links come to more than 450,000 bytes.
    for (int i = 0; i < 20000; ++i) many_links += "<a href=" + std::to_string(i) + ">";
    auto run_without_descriptors = [](const std::string& page) {
        // open returns the lowest unused number, which is free again after the close. With the
        // limit set to that number, say 3, the next open would need 3 and fails with EMFILE, while
        // descriptors already open keep working.
        int lowest_free = ::open("/dev/null", O_RDONLY);
        ::close(lowest_free);
        // The current limits are read first so that the hard limit is passed back unchanged; only
        // the soft one is lowered.
        rlimit no_more{};
        ::getrlimit(RLIMIT_NOFILE, &no_more);
        no_more.rlim_cur = static_cast<rlim_t>(lowest_free);
        ::setrlimit(RLIMIT_NOFILE, &no_more);
        io::reset_streams();
        io::use_memory_input(page);
        settings.verbose = false;
        html_txt(true);
        io::flush_output();
        // Reaching this point means that the conversion returned, so an exit code of 254 can only
        // come from an earlier step.
        std::exit(0);
    };
    // The pattern is anchored at both ends, so the child may write this one message to stderr and
    // nothing else.
    EXPECT_EXIT(run_without_descriptors(many_links), ::testing::ExitedWithCode(254),
                "^Can't write to temporary file: " + std::string(std::strerror(EMFILE)) + "\n$");
    // One footnote stays in memory, so the same lack of descriptors does no harm and the run ends
    // normally with nothing on stderr.
    EXPECT_EXIT(run_without_descriptors("<a href=x>text\n"), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(convert("text", false).out, "text");  // xref off needs no file
}
#endif

}  // namespace
}  // namespace zet::html
