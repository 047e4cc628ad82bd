// txt_html in-process: the page, its paragraph marks, escapes, entities and ticks.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "html/entity_tables.h"
#include "html/html_txt_model.h"
#include "html/txt_html.h"
#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/mask_widths.h"

namespace zet::html {
namespace {

using testing::capture;
using testing::ticks;
using namespace std::string_literals;

const std::string head = "<HTML><HEAD><TITLE>No title</TITLE></HEAD>\r\n<BODY>\r\n<P>";
const std::string tail = "\r\n</BODY>\r\n</HTML>\r\n";
const std::string utf8_head =
    "<HTML><HEAD><META charset=\"utf-8\"><TITLE>No title</TITLE></HEAD>\r\n<BODY>\r\n<P>";

struct Case {
    const char* name;
    std::string input;
    std::string body;  // the page between head and tail
    int ticks;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto verbose = capture(
            c.input, [] { txt_html(); }, true);
        EXPECT_SAME_BYTES(verbose.out, head + c.body + tail);
        EXPECT_SAME_BYTES(verbose.diag, ticks(c.ticks));
        EXPECT_EQ(capture(
                      c.input, [] { txt_html(); }, false)
                      .diag,
                  "");
    }
}

TEST(TxtHtml, ParagraphMarkEndsTheFirstBlankLineAfterContent) {
    check({
        {"empty", "", "", 0},
        {"no line end", "a", "a", 0},
        {"CR as the last byte", "a\r", "a", 0},
        {"CR CR LF", "a\r\r\n", "a\r\n", 1},
        {"one blank line", "a\n\nb\n", "a\r\n\r\n<P>b\r\n", 3},
        {"two blank lines", "a\n\n\nb\n", "a\r\n\r\n<P>\r\nb\r\n", 4},
        {"three blank lines", "a\n\n\n\nb\n", "a\r\n\r\n<P>\r\n\r\nb\r\n", 5},
        {"starts with a blank line", "\nb\n", "\r\nb\r\n", 2},
        {"only blank lines", "\n\n\n", "\r\n\r\n\r\n", 3},
        {"ends in a blank line", "a\n\n", "a\r\n\r\n<P>", 2},
        {"DOS text as UNIX text", "a\r\n\r\nb\r\n", "a\r\n\r\n<P>b\r\n", 3},
        {"a line of one space is not blank", "a\n \nb", "a\r\n \r\nb", 2},
        {"a tab is content", "a\n\t\n\nb", "a\r\n\t\r\n\r\n<P>b", 3},
        {"NUL between LFs does not count", "a\n\0\nb"s, "a\r\n\r\n<P>b", 2},
        {"138 counts and is a bare LF", "a\n\x8a\nb", "a\r\n\n\r\nb", 2},
    });
}

TEST(TxtHtml, EscapesAndEntities) {
    check({
        {"the four specials", "x<y & \"z\">", "x&lt;y &amp; &quot;z&quot;&gt;", 0},
        {"apostrophe passes", "it's", "it's", 0},
        {"controls pass", "\t\f\x1a\x01", "\t\f\x1a\x01", 0},
        {"127 is a space", "a\x7f" "b", "a b", 0},
        {"128..159 lose 128", "\x80\x9f\x8d", "\0\x1f\r"s, 0},
        {"entities", "\xa0\xa6\xaf\xc0\xe0\xff",
         "&nbsp;&brvbar;&macr;&Agrave;&agrave;&yuml;", 0},
    });
}

// The page as the rules read, byte by byte with the last two counted bytes
// remembered: the model the block loop of txt_html is checked against.
// With utf8: the head declares UTF-8, a byte order mark at the start goes,
// and a valid UTF-8 sequence is copied as it is (and counts as content).
std::string page_by_rules(std::string_view text, bool utf8 = false) {
    std::string page = utf8 ? utf8_head : head;
    int last = '\n', before_last = '\n';
    if (utf8 && text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = utf8 && b >= 0x80 ? model::Model::sequence_at(text, i) : 0;
        if (length > 1) {
            page += text.substr(i, length);
            i += length - 1;
            before_last = last;
            last = b;
            continue;
        }
        if (b == '\r' || b == 0) continue;
        if (b == '\n') page += last == '\n' && before_last != '\n' ? "\r\n<P>" : "\r\n";
        else if (b == '"') page += "&quot;";
        else if (b == '&') page += "&amp;";
        else if (b == '<') page += "&lt;";
        else if (b == '>') page += "&gt;";
        else if (b < 127) page += static_cast<char>(b);
        else if (b == 127) page += ' ';
        else if (b < 160) page += static_cast<char>(b - 128);
        else (page += '&').append(entity_names[b - first_entity_code]) += ';';
        before_last = last;
        last = b;
    }
    return page + tail;
}

// Texts long enough for the block loop, made of the bytes that matter to it, in
// runs and alone, across its 64-byte blocks, its chunks and the input blocks.
TEST(TxtHtml, BlockLoopFollowsTheBytewiseRules) {
    const std::string alphabet = "\n\n\n\n\r\0\"&<>\x7f\x8a\xa0\xa6\xff '"s + std::string(24, 'a');
    std::mt19937 random(7);
    std::vector<std::string> texts = {
        std::string(io::block_size + 100, '\xa6'),  // the largest output, 8 bytes a byte
        std::string(200, '\n') + std::string(200, 'a') + std::string(200, '\n'),
        std::string(63, 'a') + "\n\n" + std::string(62, 'b') + "\r\n\r\n" + std::string(300, 'c'),
    };
    for (std::size_t size : {127, 128, 129, 191, 192, 1000, 16376, 16377, 40000, 300000}) {
        std::string text;
        while (text.size() < size) {
            char ch = alphabet[random() % alphabet.size()];
            text.append(random() % 4 == 0 ? random() % 70 : 1, ch);
        }
        texts.push_back(text.substr(0, size));
    }
    testing::for_each_mask_width([&] {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.size());
            auto page = capture(
                text, [] { txt_html(); }, true);
            std::string expected = page_by_rules(text);
            EXPECT_SAME_BYTES(page.out, expected);
            EXPECT_SAME_BYTES(page.diag,
                              ticks(static_cast<int>(std::count(text.begin(), text.end(), '\n'))));
        }
    });
}

// The same without CR and NUL, which do not count as characters: such blocks
// find their paragraph marks from the mask of their LFs, and runs of LFs
// cross the block ends with every count of LFs in a row.
TEST(TxtHtml, BlockLoopWithoutCrOrNulFollowsTheBytewiseRules) {
    const std::string alphabet = "\n\n\n\n\n\n\"&<>\x7f\x8a\xa0\xff " + std::string(12, 'a');
    std::mt19937 random(11);
    for (std::size_t size : {128, 129, 200, 1000, 40000, 300000}) {
        std::string text;
        while (text.size() < size) {
            char ch = alphabet[random() % alphabet.size()];
            text.append(random() % 4 == 0 ? random() % 5 : 1, ch);
        }
        text.resize(size);
        SCOPED_TRACE(text.size());
        testing::for_each_mask_width([&] {
            auto page = capture(
                text, [] { txt_html(); }, true);
            EXPECT_TRUE(page.out == page_by_rules(text));
            EXPECT_EQ(page.diag,
                      ticks(static_cast<int>(std::count(text.begin(), text.end(), '\n'))));
        });
    }
}

// With -u, UTF-8 text: its valid sequences copied as they are, every other
// byte as without -u, the byte order mark dropped, the head declaring UTF-8.
TEST(TxtHtml, Utf8TextKeepsItsCharacters) {
    for (const Case& c : std::vector<Case>{
             {"accents, Greek, Cyrillic, CJK, emoji",
              "caf\xc3\xa9 \xce\xb1 \xd0\x96 \xe4\xb8\xad \xf0\x9f\x98\x80",
              "caf\xc3\xa9 \xce\xb1 \xd0\x96 \xe4\xb8\xad \xf0\x9f\x98\x80", 0},
             {"escapes as before", "<a & \"b\">", "&lt;a &amp; &quot;b&quot;&gt;", 0},
             {"a stray byte is ISO 8859-1", "caf\xe9 \xa6\x8a\x7f", "caf&eacute; &brvbar;\n ", 0},
             {"a broken sequence", "\xc3(\xe2\x82(\xed\xa0\x80\xc0\xaf",
              "&Atilde;(&acirc;\x02(&iacute;&nbsp;\x00&Agrave;&macr;"s, 0},
             {"cut short by the end", "x\xf0\x9f\x98", "x&eth;\x1f\x18", 0},
             {"byte order mark dropped",
              "\xef\xbb\xbf"
              "a\n\nb",
              "a\r\n\r\n<P>b", 2},
             {"a second one kept", "a\xef\xbb\xbf", "a\xef\xbb\xbf", 0},
             {"a character is content", "a\n\xc3\xa9\n\nb", "a\r\n\xc3\xa9\r\n\r\n<P>b", 3},
         }) {
        SCOPED_TRACE(c.name);
        auto page = capture(
            c.input, [] { txt_html(true); }, true);
        EXPECT_SAME_BYTES(page.out, utf8_head + c.body + tail);
        EXPECT_SAME_BYTES(page.diag, ticks(c.ticks));
        EXPECT_SAME_BYTES(page.out, page_by_rules(c.input, true));
    }
}

// Long UTF-8 texts with stray bytes, CR and NUL, across the 64-byte blocks,
// the chunks and the input blocks, against the rules.
TEST(TxtHtml, Utf8BlockLoopFollowsTheBytewiseRules) {
    const std::vector<std::string> pieces = {
        "a",
        "bc",
        " ",
        "\n",
        "\n\n",
        "\r\n",
        "\0"s,
        "&",
        "<",
        "\"",
        "\x7f",
        "\xe9",
        "\xa6",
        "\x8a",
        "\xc3\xa9",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
        "\xe4\xb8\xad",
        "\xc3",
        "\xe2\x82",
        "\xf0\x9f",
        "\x80",
        "\xbf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xff",
        std::string(40, 'x'),
    };
    std::mt19937 random(12);
    std::vector<std::string> texts = {std::string(io::block_size + 100, '\xa6')};
    for (std::size_t size : {127, 128, 129, 200, 1000, 16377, 40000, 300000}) {
        std::string text = random() % 2 ? "\xef\xbb\xbf" : "";
        while (text.size() < size) text += pieces[random() % pieces.size()];
        texts.push_back(text);
    }
    // European text, two-byte sequences alone, which whole blocks take at once;
    // one across the block end, and after the rest of a longer one.
    const std::vector<std::string> european = {"a",
                                               "bc",
                                               " ",
                                               "\n",
                                               "\n\n",
                                               "\xc3\xa9",
                                               "\xc3\x9f",
                                               "\xc2\xbd",
                                               "\xdf\xbf",
                                               "<",
                                               std::string(30, 'x')};
    for (std::size_t size : {1000, 300000}) {
        std::string text;
        while (text.size() < size) text += european[random() % european.size()];
        texts.push_back(text);
    }
    for (std::size_t at : {62, 63, 64}) {
        texts.push_back(std::string(at, 'a') + "\xc3\xa9" + std::string(100, 'b') + "\xc3\xa9" +
                        std::string(200, 'c'));
        texts.push_back(std::string(at, 'a') + "\xf0\x9f\x98\x80" + std::string(60, 'b') +
                        "\xc3\xa9" + std::string(200, 'c'));
        texts.push_back(std::string(at, 'a') + "\xc3" + std::string(100, 'b') + "\xa9\xc3\xa9" +
                        std::string(200, 'c'));
    }
    // A sequence across every place of a 64-byte block and of an input block.
    for (std::size_t back = 0; back <= 4; ++back) {
        for (std::size_t block : {64, 128, 192, 16384, int(io::block_size)}) {
            texts.push_back(std::string(block - back, 'a') +
                            "\xf0\x9f\x98\x80\xe2\x82\xac\xc3\xa9" + std::string(200, 'b'));
            texts.push_back(std::string(block - back, '\n') + "\xf0\x9f\x98\x80\n\n" +
                            std::string(200, '\r'));
        }
    }
    testing::for_each_mask_width([&] {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.size());
            auto page = capture(
                text, [] { txt_html(true); }, true);
            EXPECT_SAME_BYTES(page.out, page_by_rules(text, true));
            EXPECT_SAME_BYTES(page.diag,
                              ticks(static_cast<int>(std::count(text.begin(), text.end(), '\n'))));
            if (HasFailure()) return;
        }
    });
}

// Each byte value, and each byte that the block loop must replace next to
// its neighbours in value (which it must copy), at every place of three
// blocks: the masks of a block sort every byte alike wherever it stands, and
// a replacement that grows the output moves the rest of its block and the
// next one. Plain text around it, then the same with a CR in the block, which
// takes the bytewise rules, and with the text as UTF-8.
TEST(TxtHtml, EveryByteAtEveryPlaceOfABlock) {
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    std::vector<std::string> texts;
    for (std::size_t shift = 0; shift < 64; shift += 7)
        texts.push_back(std::string(shift, 'a') + all_bytes + all_bytes + std::string(130, 'z'));
    const std::string stops = "\n\r\0\"&<>\x7f\x80\x9f\xa0\xa6\xc3\xff"s;
    const std::string neighbours = "\x01\t\x0b\x0c\x0e!#%',;=?\x7e\x2a\x3a\x6a\x8f"s;
    for (char stop : stops + neighbours) {
        for (std::size_t at = 0; at < 192; ++at) {
            std::string text = std::string(at, 'a') + stop + std::string(200 - at % 64, 'b');
            texts.push_back(text);
            texts.push_back(text + "\r" + std::string(130, 'c'));
            texts.push_back(std::string(at, 'a') + stop + stop + "\xa6" + std::string(140, 'b'));
        }
    }
    testing::for_each_mask_width([&] {
        for (const std::string& text : texts) {
            for (bool utf8 : {false, true}) {
                SCOPED_TRACE(testing::escaped(text));
                auto page = capture(
                    text, [utf8] { txt_html(utf8); }, false);
                EXPECT_SAME_BYTES(page.out, page_by_rules(text, utf8));
                if (HasFailure()) return;
            }
        }
    });
}

// Paragraph marks where blank lines meet the edges of blocks: the LFs in a row
// before a block decide the marks in it, with and without CR and NUL in the
// block, and with LFs in a row across two edges.
TEST(TxtHtml, ParagraphMarksAcrossBlockEdges) {
    std::vector<std::string> texts;
    for (std::size_t at = 58; at < 200; ++at) {
        for (const std::string& line_ends :
             {"\n\n"s, "\n\n\n"s, "x\n\nx"s, "\n\r\n"s, "\n\0\n"s}) {
            texts.push_back(std::string(at, 'a') + line_ends + std::string(140, 'b'));
            texts.push_back(std::string(at, '\n') + "a" + line_ends + std::string(140, 'b'));
        }
        texts.push_back(std::string(at, 'a') + std::string(70, '\n') + "b" + std::string(140, 'c'));
    }
    testing::for_each_mask_width([&] {
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::escaped(text));
            auto page = capture(
                text, [] { txt_html(); }, true);
            EXPECT_SAME_BYTES(page.out, page_by_rules(text));
            EXPECT_SAME_BYTES(page.diag,
                              ticks(static_cast<int>(std::count(text.begin(), text.end(), '\n'))));
            if (HasFailure()) return;
        }
    });
}

}  // namespace
}  // namespace zet::html
