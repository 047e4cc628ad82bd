// fold -u, tabs -u and man -u, in-process: cases, and random text against
// reference forms written from the rules, character by character, with the
// columns read from the Unicode data files.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/chunk_characters.h"
#include "filters/columns_utf8.h"
#include "filters/line_cases.h"
#include "filters/man_forms.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/mask_widths.h"
#include "support/unicode_data.h"

namespace zet::filters {
namespace {

using namespace std::string_literals;

// ---- The reference forms ----------------------------------------------------

// A character of a line: its bytes and its code point, or none for an ASCII
// byte or a byte that begins no valid sequence.
struct Character {
    std::string bytes;
    long code = -1;
};

// The value of bytes as one UTF-8 character in its shortest form, or -1.
long utf8_value(const std::string& bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t n = bytes.size();
    static constexpr unsigned marks[] = {0, 0, 0xc0, 0xe0, 0xf0}, masks[] = {0, 0, 0xe0, 0xf0, 0xf8};
    if (n < 2 || n > 4 || (byte(0) & masks[n]) != marks[n]) return -1;
    long value = byte(0) & ~masks[n] & 0xff;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return -1;
        value = value << 6 | (byte(i) & 0x3f);
    }
    static constexpr long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[n] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return -1;
    return value;
}

std::vector<Character> characters_of(const std::string& line) {
    std::vector<Character> out;
    for (std::size_t i = 0; i < line.size();) {
        Character ch{line.substr(i, 1)};
        for (std::size_t n = 2; n <= 4 && static_cast<unsigned char>(line[i]) >= 0x80; ++n) {
            long value = utf8_value(line.substr(i, n));
            if (value >= 0) ch = {line.substr(i, n), value};
        }
        i += ch.bytes.size();
        out.push_back(ch);
    }
    return out;
}

unsigned columns(const Character& ch) { return ch.code < 0 ? 1 : testing::columns_in_data(ch.code); }
bool is_mark(const Character& ch) { return ch.code >= 0 && testing::is_mark_in_data(ch.code); }
bool is(const Character& ch, char byte) { return ch.bytes == std::string(1, byte); }

// Whether the end of a part holds the first bytes of a sequence that lacks
// some of its continuation bytes: some completion makes it a character.
bool ends_in_a_cut_sequence(const std::string& part, std::size_t k) {
    static constexpr unsigned char fill[] = {0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf};
    std::string start = part.substr(part.size() - k);
    for (std::size_t total = k + 1; total <= 4; ++total)
        for (unsigned a : fill)
            for (unsigned b : fill)
                for (unsigned c : fill) {
                    std::string whole = start;
                    for (unsigned x : {a, b, c})
                        if (whole.size() < total) whole += static_cast<char>(x);
                    if (utf8_value(whole) >= 0) return true;
                }
    return false;
}

// The lines of the input as the -u forms read them: up to an LF, or 997 bytes
// of a longer line, less a cut sequence at their end.
std::vector<std::string> parts_of(const std::string& input) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t lf = input.find('\n', start);
        std::size_t length = lf == std::string::npos ? input.size() - start : lf - start + 1;
        if (length > 997) {
            length = 997;
            std::string part = input.substr(start, length);
            for (std::size_t k = 1; k <= 3; ++k)
                if (static_cast<unsigned char>(part[part.size() - k]) >= 0xc0) {
                    if (ends_in_a_cut_sequence(part, k)) length -= k;
                    break;
                }
        }
        parts.push_back(input.substr(start, length));
        start += length;
    }
    return parts;
}

std::string joined(const std::vector<Character>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += chars[i].bytes;
    return out;
}

// fold: columns instead of bytes, a blank that a mark follows is no break, a
// hard cut keeps a character's marks with it.
std::string folded(const std::string& input, std::size_t width) {
    std::string out;
    for (std::string part : parts_of(input)) {
        part = part.substr(0, part.find('\0'));
        std::vector<Character> chars = characters_of(part);
        auto span_columns = [&](std::size_t from, std::size_t to) {
            std::size_t total = 0;
            for (std::size_t i = from; i < to; ++i) total += columns(chars[i]);
            return total;
        };
        std::size_t begin = 0, end = chars.size();
        if (span_columns(begin, end) <= width) {
            out += part;
            continue;
        }
        while (span_columns(begin, end) > width) {
            std::size_t at = end - 1;
            while (span_columns(begin, at) > width) --at;
            bool found = false;
            for (; at > begin; --at) {
                const Character& ch = chars[at];
                if (is(ch, '\r') || is(ch, '\n')) {
                    end = at;
                    continue;
                }
                bool blank = is(ch, ' ') || is(ch, '\t');
                if (blank && !(at + 1 < end && is_mark(chars[at + 1]))) {
                    found = true;
                    break;
                }
            }
            if (found) {
                out += joined(chars, begin, at) + "\r\n";
                begin = at + 1;
                continue;
            }
            if (span_columns(begin, end) <= width) break;
            std::size_t fit = begin;
            while (fit < end && span_columns(begin, fit + 1) <= width) ++fit;
            out += joined(chars, begin, fit) + "\r\n";
            begin = fit;
        }
        std::size_t last = begin;
        while (last < end && !is(chars[last], '\r') && !is(chars[last], '\n')) ++last;
        out += joined(chars, begin, last) + "\r\n";
    }
    return out;
}

bool ends_text(const Character& ch) { return is(ch, '\n') || is(ch, '\r') || is(ch, '\x1a'); }

// tabs: a tab goes to the next stop of the columns written.
std::string expanded(const std::string& input, std::size_t width) {
    std::string out;
    for (const std::string& part : parts_of(input)) {
        std::size_t column = 0;
        for (const Character& ch : characters_of(part)) {
            if (ends_text(ch)) break;
            if (is(ch, '\t')) {
                std::size_t n = width - column % width;
                out += std::string(n, ' ');
                column += n;
            } else {
                out += ch.bytes;
                column += columns(ch);
            }
        }
        out += "\r\n";
    }
    return out;
}

// man: the line is a row of cells, one per character, mark or byte; a BS goes
// back one cell and over the marks before it, a tab's spaces take a cell
// each, and a cell stored replaces what stood there.
std::string overstruck(const std::string& input, std::size_t width) {
    std::string out;
    for (const std::string& part : parts_of(input)) {
        std::vector<Character> cells;
        std::size_t cursor = 0;
        auto column = [&] {
            std::size_t total = 0;
            for (std::size_t i = 0; i < cursor; ++i) total += columns(cells[i]);
            return total;
        };
        auto store = [&](const Character& ch) {
            if (cursor == cells.size()) cells.push_back(ch);
            else cells[cursor] = ch;
            ++cursor;
        };
        for (const Character& ch : characters_of(part)) {
            if (ends_text(ch)) break;
            if (is(ch, '\b')) {
                while (cursor > 0) {
                    --cursor;
                    if (!is_mark(cells[cursor])) break;
                }
            } else if (is(ch, '\t')) {
                for (std::size_t n = width - column() % width; n > 0; --n) store({" "});
            } else if (!is(ch, '\f')) {
                store(ch);
            }
        }
        std::string line = joined(cells, 0, cursor);
        out += line.substr(0, line.find('\0')) + "\r\n";
    }
    return out;
}

// ---- Cases -------------------------------------------------------------------

// U+00E9 é, U+6F22 漢 (two columns), U+0301 a combining acute accent (a mark),
// U+200B a zero width space (format), U+1F600 an emoji (two columns).
const std::string e_acute = "\xc3\xa9", kan = "\xe6\xbc\xa2", acute = "\xcc\x81",
                  zero_width = "\xe2\x80\x8b", emoji = "\xf0\x9f\x98\x80";

std::string times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(FoldUtf8, CountsColumns) {
    check_lines(fold_utf8, 12, {
        {"twelve columns of accents fit", times(11, e_acute) + "\n", times(11, e_acute) + "\n", 1},
        {"wide characters take two", "aaaa " + times(4, kan) + "\n", "aaaa\r\n" + times(4, kan) + "\r\n", 1},
        {"marks take none", "aaaa e" + times(5, acute + "e") + "\n",
         "aaaa e" + times(5, acute + "e") + "\n", 1},
        {"a blank that a mark follows is no break", "aaaaa " + acute + "bbbbbb x\n",
         "aaaaa " + acute + "bbbbbb\r\nx\r\n", 1},
        {"a hard cut keeps the marks", times(12, "e" + acute) + "ee\n",
         times(12, "e" + acute) + "\r\nee\r\n", 1},
        {"a hard cut before a wide character that does not fit", times(11, "a") + kan + "b\n",
         times(11, "a") + "\r\n" + kan + "b\r\n", 1},
        {"format characters take none", "ab" + times(12, zero_width) + "cdefghij\n",
         "ab" + times(12, zero_width) + "cdefghij\n", 1},
        {"invalid bytes take one each", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4 x\n",
         "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\r\nx\r\n", 1},
        {"ASCII as without -u", "aaaa bbbb cccc dddd\r\n", "aaaa bbbb\r\ncccc dddd\r\n", 1},
    });
}

TEST(TabsUtf8, PutsStopsByColumns) {
    check_lines(tabs_utf8, 4, {
        {"after an accent", e_acute + "\tx\n", e_acute + "   x\r\n", 1},
        {"after a wide character", kan + "\tx\n", kan + "  x\r\n", 1},
        {"after a mark", "e" + acute + "\tx\n", "e" + acute + "   x\r\n", 1},
        {"after an invalid byte", "\xc3\tx\n", "\xc3   x\r\n", 1},
        {"after an emoji", "a" + emoji + "\tx\n", "a" + emoji + " x\r\n", 1},
        {"BS counts one as without -u", "a\b\tx\n", "a\b  x\r\n", 1},
        {"end bytes end the text", kan + "\rzz\n", kan + "\r\n", 1},
    });
}

TEST(ManUtf8, TakesOutWholeCharacters) {
    check_lines(man_utf8, 4, {
        {"bold wide character", kan + "\b" + kan + "\n", kan + "\r\n", 1},
        {"underlined wide character", "_\b" + kan + "\n", kan + "\r\n", 1},
        {"underscore over an accent", e_acute + "\b_\n", "_\r\n", 1},
        {"a BS backs over the marks too", "e" + acute + "\bx\n", "x\r\n", 1},
        {"a mark stored after a BS", "ab\b" + acute + "\n", "a" + acute + "\r\n", 1},
        {"tab stops by columns", kan + "\tx\n", kan + "  x\r\n", 1},
        {"ASCII as without -u", "B\bBo\bol\bld\bd\t_\bx\f\n", "Bold    x\r\n", 1},
        {"a NUL still standing cuts the line", kan + "\0"s + kan + "\n", kan + "\r\n", 1},
    });
}

// The cells of a line slide out as tabs carry it far beyond its bytes.
TEST(ManUtf8, TabsBeyondTheWindow) {
    check_lines(man_utf8, 30000, {
        {"back over the tabs", "\t\t" + kan + "b\b\b\bXY\n", std::string(59999, ' ') + "XY\r\n", 1},
        {"a NUL before wide tabs", kan + "\0\t\tb\n"s, kan + "\r\n", 1},
        {"a NUL overwritten by a wide tab", kan + "\0\b\t\tb\n"s,
         kan + std::string(59998, ' ') + "b\r\n", 1},
    });
}

TEST(ColumnsUtf8, PartsOfLongLinesNeverEndInsideASequence) {
    std::string line = std::string(996, 'a') + kan + "b\n";
    check_lines(tabs_utf8, 4, {
        {"a sequence over byte 997", line, std::string(996, 'a') + "\r\n" + kan + "b\r\n", 2},
        {"a lead byte at byte 997 begins the next part", std::string(996, 'a') + "\xe6" "b\n",
         std::string(996, 'a') + "\r\n\xe6" "b\r\n", 2},
    });
}

// ---- Random text against the reference forms ----------------------------------

std::string random_text(std::mt19937& random, std::size_t longest) {
    static const std::string pieces[] = {
        "a", "b", " ", " ", "\t", "\b", "\b", "\r", "\f", "\x1a", std::string(1, '\0'), "_",
        e_acute, kan, acute, zero_width, emoji, "\xc3", "\x80", "\xff", "\xe6\xbc", "\xed\xa0\x80",
        kan + "\b" + kan, "_\b" + e_acute, "\xc2\x85"};
    std::string text;
    for (int line = 0; line < 5; ++line) {
        std::size_t length = random() % longest;
        for (std::size_t i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        text += '\n';
    }
    return text;
}

// fold -u at width, tabs -u and man -u at tab_width against their reference
// forms, with each width of masks the CPU has.
// fold -u with the masks chosen, and where they are of 32 bytes and the CPU
// has AVX-512, with its lines read both ways.
void expect_fold_in_each_reading(const std::string& input, std::size_t width, const std::string& expected) {
    EXPECT_SAME_BYTES(testing::capture(input, [&] { fold_utf8(width); }).out, expected);
    if (io::chosen_mask_width != io::MaskWidth::thirty_two || !cpu_has_chunks512()) return;
    SCOPED_TRACE("fold's lines read with AVX2, not AVX-512");
    use_chunks512 = false;
    EXPECT_SAME_BYTES(testing::capture(input, [&] { fold_utf8(width); }).out, expected);
    use_chunks512 = true;
}

void expect_all_agree(const std::string& input, std::size_t width, std::size_t tab_width) {
    std::string fold_expected = folded(input, width), tabs_expected = expanded(input, tab_width),
                man_expected = overstruck(input, tab_width);
    // tabs -u and man -u take the AVX-512 block loop where the CPU has it.
    for_each_man_form([&] {
        expect_fold_in_each_reading(input, width, fold_expected);
        EXPECT_SAME_BYTES(testing::capture(input, [&] { tabs_utf8(tab_width); }).out, tabs_expected);
        EXPECT_SAME_BYTES(testing::capture(input, [&] { man_utf8(tab_width); }).out, man_expected);
    });
}

TEST(ColumnsUtf8, AgreeWithTheirRulesOnRandomText) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    std::mt19937 random(21);
    for (int round = 0; round < 300; ++round) {
        std::string input = random_text(random, round % 10 == 0 ? 700 : 40);
        auto width = static_cast<std::size_t>(11 + random() % 30);
        auto tab_width = static_cast<std::size_t>(1 + random() % (round % 3 ? 8 : 40));
        SCOPED_TRACE("round " + std::to_string(round));
        expect_all_agree(input, width, tab_width);
    }
}

// Plain characters, which are counted 64 bytes at a time, and the ones near
// them that are not (marks, format and narrow characters among the plain
// leads, other sequences, invalid and cut ones), after every number of ASCII
// bytes, so that each falls on every offset of a chunk and across its edges.
TEST(ColumnsUtf8, AgreeWithTheirRulesAcrossChunkEdges) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    static const std::string plain[] = {
        e_acute, "\xc2\xbd", "\xc4\x87", "\xce\xb1", "\xd0\xb6", "\xd5\xa1", kan,
        "\xe3\x80\x81", "\xe3\x81\xaf", "\xe3\x82\xad", "\xe3\x83\x86", "\xe4\xbb\xac",
        "\xe9\xbe\x8d", "a", " ", "\t", "b"};
    static const std::string odd[] = {
        "\xc2\xad",      // soft hyphen: format
        "\xe3\x80\xbf",  // U+303F: one column
        "\xe3\x80\xaa",  // U+302A: a mark
        "\xe3\x82\x99",  // U+3099: a mark
        "\xe3\x82\x97",  // U+3097: one column
        "\xe3\x81\x80",  // U+3040: one column
        "\xe4\xb7\x80",  // U+4DC0: one column
        "\xe3\x84\x85", "\xe3\x84\xb1", "\xe3\x89\x88",  // blocks of both widths
        acute, "\xd2\x83", "\xd6\x91", zero_width, emoji, "\xe1\x84\x80",
        "\xe6\xbc", "\xc3", "\xe3\x80", "\x80", "\xbf", "\xff", "\xed\xa0\x80", "\r", "\b",
        "\xe6" "a\x80", "\xe3\x80" "a\x80", "\xc3" "a"};
    // Each of them alone after every number of ASCII bytes.
    for (const std::string& piece : odd)
        for (std::size_t k = 0; k < 140; ++k) {
            std::string input = std::string(k, 'a') + piece + " " + kan + e_acute + "b\n";
            input += std::string(k % 64, 'x') + e_acute + piece + kan + "\t" + kan + "\n";
            SCOPED_TRACE("after " + std::to_string(k) + " bytes");
            for_each_man_form([&] {
                for (std::size_t width : {11, 63, 64, 65, 70, 130})
                    EXPECT_SAME_BYTES(testing::capture(input, [&] { fold_utf8(width); }).out,
                                      folded(input, width));
                EXPECT_SAME_BYTES(testing::capture(input, [&] { tabs_utf8(8); }).out, expanded(input, 8));
            });
        }
    std::mt19937 random(64);
    for (int round = 0; round < 800; ++round) {
        std::string input;
        for (int line = 0; line < 3; ++line) {
            input += std::string(static_cast<std::size_t>(round % 131), 'a');
            std::size_t pieces = 1 + random() % 70;
            for (std::size_t i = 0; i < pieces; ++i)
                input += random() % 12 ? plain[random() % std::size(plain)]
                                       : odd[random() % std::size(odd)];
            input += '\n';
        }
        auto width = static_cast<std::size_t>(11 + random() % 100);
        auto tab_width = static_cast<std::size_t>(1 + random() % 12);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_all_agree(input, width, tab_width);
    }
}

// fold -u folds a line of plain characters from masks: its pieces begin on
// every offset of a chunk, with and without a blank, a CR or a wide character
// near the chunk's edges, in lines of one to several chunks.
TEST(FoldUtf8, PiecesFromMasksAgreeWithTheRules) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    static const std::string runs[] = {times(60, e_acute), times(40, kan), times(30, e_acute + kan),
                                       times(20, "ab" + kan) + " " + times(20, e_acute)};
    static const std::string stops[] = {" ", "\t", "\r", " \r", kan + " ", "\r\r"};
    std::string input;
    for (const std::string& run : runs)
        for (const std::string& stop : stops)
            for (std::size_t k = 0; k < 130; ++k)
                input += std::string(k, 'a') + stop + run + stop + "z\n";
    for (std::size_t width : {11, 20, 63, 64, 80}) {
        std::string expected = folded(input, width);
        SCOPED_TRACE("width " + std::to_string(width));
        for_each_man_form([&] { expect_fold_in_each_reading(input, width, expected); });
    }
}

// tabs -u counts the columns of a block's lines 64 bytes at a time, from the
// chunk's masks where it is plain and by its characters where it is not, and
// carries the characters after a chunk's last tab into the next chunk. Many
// lines of tabs after plain and odd characters put each on every offset of a
// chunk, across chunk edges, at part ends of long lines and across input
// blocks, with every width of masks.
TEST(TabsUtf8, BlockLoopAgreesWithItsRules) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    static const std::string pieces[] = {
        e_acute, "\xc2\xbd", "\xc4\x87", "\xd0\xb6", kan, "\xe3\x80\x81", "\xe3\x81\xaf",
        "\xe4\xbb\xac", "a", "b", " ", "\t", "\t", "\t", "\t\t",
        // not plain: format, narrow and mark characters among the plain leads,
        // other marks and sequences, invalid and cut ones, and stops that are
        // no tab
        "\xc2\xad", "\xe3\x80\xbf", "\xe3\x82\x99", "\xe4\xb7\x80", acute, zero_width, emoji,
        "\xe6\xbc", "\xc3", "\x80", "\xff", "\xed\xa0\x80", "\b", "\0"s, "\r", "\x1a", "\r\n"};
    std::string input;
    // Each piece after a tab, at every offset: a character that a chunk
    // counts and the next ends, then a chunk of ASCII and tabs alone.
    for (const std::string& piece : pieces)
        for (std::size_t k = 0; k < 130; ++k)
            input += std::string(k, 'a') + kan + "\t" + piece + "xy\tz" + std::string(64, '-') +
                     "\t" + e_acute + "\t\n";
    std::mt19937 random(8);
    while (input.size() < 300000) {
        std::size_t length = random() % 200 == 0 ? 300 + random() % 500 : random() % 40;
        bool plain_only = random() % 3 != 0;
        for (std::size_t i = 0; i < length; ++i)
            input += pieces[random() % (plain_only ? 15 : std::size(pieces))];
        input += '\n';
    }
    for (std::size_t tab_width : {1, 3, 5, 8, 16}) {
        std::string expected = expanded(input, tab_width);
        for_each_man_form([&] {
            SCOPED_TRACE("tabs every " + std::to_string(tab_width));
            EXPECT_SAME_BYTES(testing::capture(input, [&] { tabs_utf8(tab_width); }).out, expected);
        });
    }
}

// Stretches of ASCII lines, which go the byte forms' block paths, between
// lines of UTF-8, at tab widths of both paths.
TEST(ColumnsUtf8, AgreeWithTheirRulesOnAsciiBetweenUtf8) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    static const std::string ascii[] = {"a", "b", " ", "\t", "\b", "_", "\f", "\r", "\x1a"};
    std::mt19937 random(37);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        for (int line = 0; line < 400; ++line) {
            if (random() % 25 == 0) {
                input += random_text(random, 30);
                continue;
            }
            std::size_t length = random() % (line % 97 == 0 ? 2000 : 60);
            for (std::size_t i = 0; i < length; ++i) input += ascii[random() % std::size(ascii)];
            input += '\n';
        }
        auto tab_width = static_cast<std::size_t>(1 + random() % (round % 2 ? 16 : 40));
        SCOPED_TRACE("round " + std::to_string(round));
        expect_all_agree(input, 11 + tab_width, tab_width);
        auto parts = static_cast<int>(parts_of(input).size());
        EXPECT_EQ(testing::capture(input, [&] { man_utf8(tab_width); }, true).diag, testing::ticks(parts));
    }
}

// man -u's lines in the block loop of the byte form and the ones it hands to
// the cells: bold and underlined characters of every kind with tabs after
// them, and each pattern that the block loop must not take (a BS over a mark,
// over a character it does not repeat, after a BS or a form feed, before a
// byte that continues a sequence), after every number of ASCII bytes, so that
// each falls on every offset of a chunk, in every form of man's block loop.
TEST(ManUtf8, AgreesWithItsRulesInTheBlockLoop) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    auto bold = [](const std::string& s) { return s + "\b" + s; };
    const std::string pieces[] = {
        bold(e_acute), "_\b" + e_acute, bold(kan), "_\b" + kan, bold(emoji), bold(zero_width),
        bold("\xce\xb1"), "x\bx", "a\bb", "_\bx", "\t", "\t\b", "\t\bx", "\t\b" + kan, e_acute,
        kan, "e" + acute, " ", "ab", "\xc3", "\xff", "\x80", "\n", "\n\n\n\n", "\f", "\x01",
        bold("\xe3\x83\x86"), "\xe3\x82\x99", bold("\xc2\xad"), "\xe4\xb7\x80", "_\b\xe3\x80\xbf"};
    const std::string odd[] = {
        bold(acute), "e" + acute + "\bx", e_acute + "\bx", kan + "\b_", "a\b\b", "ab\b\b" + kan,
        kan + "\f\bx", "a\b\x80", "\xc3" "a\b\f\xa9", "\xc3" "a\b\f\f\xa9", "\xc3" "a\b\xa9",
        "\xff\b\xff", "\xe6\xbc\b\xe6\xbc", "\t\b\b" + kan, "a\b" + acute + "\b" + acute,
        "\xc3\b\xc3", kan + "\0"s, e_acute + "\b\b\b"};
    auto check = [](const std::string& input, std::size_t tab_width) {
        for_each_man_form([&] {
            EXPECT_SAME_BYTES(testing::capture(input, [&] { man_utf8(tab_width); }).out,
                              overstruck(input, tab_width));
        });
    };
    for (const std::string& piece : odd)
        for (std::size_t k = 0; k < 140; k += 3) {
            std::string input = std::string(k, 'a') + bold(kan) + "\t" + piece + "\t" + e_acute +
                                "\tz\n" + std::string(k % 64, 'x') + bold(e_acute) + piece +
                                "\t_\b" + kan + "\tz\n" + std::string(70, 'y') + "\n";
            SCOPED_TRACE("after " + std::to_string(k) + " bytes");
            check(input, 1 + k % 16);
        }
    // Parts of long lines whose 997th byte falls inside a sequence, with a
    // bold or odd piece just before or after it.
    for (std::size_t k = 985; k < 997; ++k)
        for (const std::string& piece : {bold(kan), "_\b" + e_acute, odd[1], odd[3], "\t"s}) {
            std::string input = std::string(k, 'a') + piece + kan + bold(kan) + "\tz\n" +
                                std::string(k, 'b') + kan + piece + "\t" + kan + "\n";
            SCOPED_TRACE("long line of " + std::to_string(k));
            check(input, 8);
        }
    std::mt19937 random(97);
    for (int round = 0; round < 150; ++round) {
        std::string input;
        for (int line = 0; line < 6; ++line) {
            input += std::string(static_cast<std::size_t>(round % 67), 'a');
            // Now and then lines near and past 900 and 997 bytes.
            std::size_t count = 1 + random() % (line == 2 && round % 4 == 0 ? 700 : 60);
            for (std::size_t i = 0; i < count; ++i)
                input += random() % 40 ? pieces[random() % std::size(pieces)]
                                       : odd[random() % std::size(odd)];
            input += '\n';
        }
        SCOPED_TRACE("round " + std::to_string(round));
        check(input, 1 + random() % 16);
    }
}

// man -u takes a chunk in bulk where each BS backs over a whole character
// that is no mark, and counts its tabs by columns where its characters are
// plain: every kind of character before a BS and after it (the same one or
// another), tabs before and after LFs in the same chunk, after every number
// of bytes so that a first copy, its BS, a tab and a character cut by the
// chunk's end fall on every offset of a chunk, in every form of man's block
// loop.
TEST(ManUtf8, AgreesWithItsRulesInChunksOfWholeCharacters) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    const std::string plain[] = {"a", "_", e_acute, "\xc2\xbd", "\xce\xb1", "\xd5\xa1", kan,
                                 "\xe3\x80\x82", "\xe3\x83\x86", "\xe4\xbb\xac", "\xe9\xbe\x8d"};
    // The exceptions among the plain leads (format, one column, marks),
    // other marks and sequences, invalid and cut ones.
    const std::string odd[] = {"\xc2\xad", "\xe3\x80\xbf", "\xe3\x80\xaa", "\xe3\x82\x99",
                               "\xe4\xb7\x80", "\xe3\x84\x85", acute, emoji, "\xe2\x80\x94",
                               "\x80", "\xff", "\xe6\xbc", "\xc3"};
    auto check = [](const std::string& input, std::size_t tab_width) {
        std::string expected = overstruck(input, tab_width);
        for_each_man_form([&] {
            EXPECT_SAME_BYTES(testing::capture(input, [&] { man_utf8(tab_width); }).out, expected);
        });
    };
    std::mt19937 random(52);
    auto character = [&] {
        return random() % 8 ? plain[random() % std::size(plain)] : odd[random() % std::size(odd)];
    };
    for (int round = 0; round < 400; ++round) {
        std::string input;
        for (int line = 0; line < 6; ++line) {
            // A BS early, from which on a run of the block loop tests chunks.
            input += "_\b_" + std::string(static_cast<std::size_t>(round % 70), 'a');
            std::size_t count = 1 + random() % (line == 3 && round % 5 == 0 ? 400 : 40);
            for (std::size_t i = 0; i < count; ++i) {
                unsigned kind = random() % 16;
                if (kind < 7) {
                    std::string first = character();
                    input += first + "\b" + (kind < 4 ? first : character());
                } else if (kind < 10) {
                    input += "\t";
                } else if (kind == 10) {
                    input += random() % 2 ? "\n" : "\t\n";
                } else {
                    input += character();
                }
            }
            input += '\n';
        }
        SCOPED_TRACE("round " + std::to_string(round));
        check(input, 1 + random() % 16);
    }
    // A bold and an underlined character before tabs, after every number of
    // bytes, with a line of tabs after them.
    for (const std::string& ch : {kan, e_acute, "\xe3\x83\x86"s, "\xe3\x80\xaa"s, "\xc2\xad"s})
        for (std::size_t k = 0; k < 140; ++k) {
            std::string input = "_\b_" + std::string(k, 'a') + ch + "\b" + ch + "\t_\b" + ch +
                                "\t" + ch + "x\b" + ch + "\tz\n" + kan + "\b" + kan +
                                std::string(k % 64, '\t') + "_\b" + ch + "\t\n";
            SCOPED_TRACE("after " + std::to_string(k) + " bytes");
            check(input, 1 + k % 16);
        }
}

// Every character of the plain leads, bold, underlined and overstruck by
// another before tabs, against the Unicode data: the marks among them are
// never backed over as characters are, and the exceptions never counted as
// plain ones.
TEST(ManUtf8, AgreesWithItsRulesOnEveryPlainCharacter) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x800) {
            out += static_cast<char>(0xc0 | c >> 6);
        } else {
            out += static_cast<char>(0xe0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        }
        out += static_cast<char>(0x80 | (c & 0x3f));
        return out;
    };
    // A line that the block loop hands to the cells ends its run, and the
    // next run tests chunks from its first BS on: each line has one in its
    // first 64 bytes.
    const std::string lead_in = "_\b_" + std::string(61, 'a');
    std::string input;
    for (auto [from, to] : {std::pair{0x80, 0x2ff}, {0x380, 0x47f}, {0x4c0, 0x57f}, {0x3000, 0x9fff}})
        for (char32_t c = static_cast<char32_t>(from); c <= static_cast<char32_t>(to); ++c) {
            std::string ch = utf8(c);
            input += lead_in + ch + "\b" + ch + "\tx" + ch + "\b_\t_\b" + ch + "\t" + ch + "\b" + kan +
                     "\ty\n";
        }
    std::string expected = overstruck(input, 8);
    for_each_man_form([&] {
        EXPECT_SAME_BYTES(testing::capture(input, [&] { man_utf8(8); }).out, expected);
    });
}

// Long lines of European and CJK text, as the walk over whole lines takes
// them: with a lead byte, a mark or a cut sequence on each side of every
// chunk edge and blanks at every column, in inputs larger than a walk's reach.
TEST(ColumnsUtf8, AgreeWithTheirRulesOnLongLinesOfTheWalk) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    static const std::string words[] = {"caf" + e_acute, "na\xc3\xafve", "stra\xc3\x9f" "e", "\xce\xb1\xce\xb2",
                                        kan + kan, "\xe3\x81\xaf\xe3\x83\x86", "ABC", "2024", "x",
                                        "e" + acute, "\xc3", kan + "\xe3\x80\xaa", emoji, "\xe6\xbc"};
    std::mt19937 random(80);
    for (int round = 0; round < 60; ++round) {
        std::string input;
        while (input.size() < 3000) {
            std::size_t count = random() % 40;
            for (std::size_t i = 0; i < count; ++i) {
                input += i % 7 == 6 ? words[random() % std::size(words)] : words[random() % 8];
                input += random() % 5 ? " " : "\t";
            }
            input += random() % 50 ? "\n" : "\r\n";
        }
        auto width = static_cast<std::size_t>(11 + random() % 90);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_all_agree(input, width, 8);
    }
}

// select_bit against its definition: the place of the set bit that has k set
// bits below it.
TEST(ChunkCharacters, SelectFindsEachSetBit) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::uint64_t x = random() & random();
        if (round % 3 == 0) x |= random();
        if (round == 0) x = ~std::uint64_t{0};
        unsigned k = 0;
        for (unsigned place = 0; place < 64; ++place)
            if (x >> place & 1) {
                ASSERT_EQ(select_bit(x, k++), place) << std::hex << x;
            }
    }
}

// The forms of characters_of_chunk this machine has.
std::vector<std::pair<const char*, ChunkReader>> chunk_readers() {
    std::vector<std::pair<const char*, ChunkReader>> readers{{"the form of the machine", characters_of_chunk}};
#if defined(ZET_MASKS32)
    if (io::cpu_has_avx2()) readers.push_back({"AVX2", characters_of_chunk_avx2});
    if (cpu_has_chunks512()) readers.push_back({"AVX-512", characters_of_chunk_avx512});
#endif
    return readers;
}

// The vector forms of a chunk's characters against the form of the machine,
// on chunks of plain leads, continuation bytes, the leads of the exceptions
// and the bytes after them, and any byte, with every spill.
TEST(ChunkCharacters, TheVectorFormsAgreeWithTheOther) {
    auto readers = chunk_readers();
    if (readers.size() == 1) GTEST_SKIP() << "this CPU has no AVX2";
    static const std::uint8_t bytes[] = {'a', ' ', 0x80, 0x85, 0x97, 0xaa, 0xad, 0xb7, 0xbf, 0xc2, 0xc3,
                                         0xcc, 0xce, 0xd1, 0xd2, 0xd3, 0xd5, 0xd6, 0xe2, 0xe3, 0xe4,
                                         0xe6, 0xe9, 0xea, 0xf0, 0xff, 0x81, 0x82, 0x84, 0x89};
    std::mt19937 random(32);
    for (int round = 0; round < 20000; ++round) {
        std::uint8_t chunk[64 + 2];
        for (std::uint8_t& byte : chunk)
            byte = round % 4 == 0 ? static_cast<std::uint8_t>(random()) : bytes[random() % std::size(bytes)];
        if (round % 2) {  // well-formed text, which is plain more often
            std::string text;
            static const std::string plain[] = {"a", " ", e_acute, "\xce\xb1", kan, "\xe3\x80\x81",
                                                "\xe3\x80\xaa", "\xe4\xb7\x80", "\xc2\xad", "\xe3\x82\x97"};
            // Two-byte characters alone, with marks and the soft hyphen now and then.
            static const std::string narrow[] = {"a", " ", e_acute, "\xce\xb1", "\xd0\x96", "\xc2\xbd",
                                                 "\xc2\xad", "\xcc\x81", "\xd2\x83", "\xdf\x80"};
            bool two_bytes = round % 8 == 1;
            while (text.size() < sizeof chunk)
                text += two_bytes ? narrow[random() % (round % 3 ? 6 : std::size(narrow))]
                                  : plain[random() % (round % 3 ? 6 : std::size(plain))];
            std::memcpy(chunk, text.data() + random() % 3, sizeof chunk - 2);
        }
        for (unsigned spill = 0; spill <= 2; ++spill) {
            ChunkCharacters theirs = characters_of_chunk(chunk, spill);
            for (auto [name, reader] : readers) {
                ChunkCharacters mine = reader(chunk, spill);
                ASSERT_EQ(mine.plain, theirs.plain) << name << " round " << round << " spill " << spill;
                ASSERT_EQ(mine.starts, theirs.starts) << name;
                ASSERT_EQ(mine.wide, theirs.wide) << name;
                ASSERT_EQ(mine.spill, theirs.spill) << name;
            }
        }
    }
}

// Every character of two and three bytes, and some of four, over a chunk,
// after 0 to 2 ASCII bytes: where a form calls the chunk plain, its starts are
// those of the characters and its counts of bits give the columns of the
// Unicode data.
TEST(ChunkCharacters, PlainChunksHaveTheColumnsOfTheUnicodeData) {
    if (!testing::have_unicode_data()) GTEST_SKIP() << "unicode-data is not installed";
    auto readers = chunk_readers();
    std::size_t plain_seen = 0;
    for (char32_t ch = 0x80; ch < 0x10400; ++ch) {
        if ((ch >= 0xd800 && ch < 0xe000) || (ch >= 0x10000 && ch % 7 != 0)) continue;
        std::uint8_t bytes[4];
        std::size_t length = io::encode_character(ch, bytes);
        for (std::size_t lead = 0; lead < 3; ++lead) {
            std::uint8_t chunk[64 + 8];
            std::uint64_t starts = 0;
            std::size_t columns = 0, at = 0;
            for (; at < lead; ++at) {
                chunk[at] = 'a';
                starts |= std::uint64_t{1} << at;
                ++columns;
            }
            for (; at + length <= sizeof chunk; at += length) {
                std::memcpy(chunk + at, bytes, length);
                if (at < 64) {
                    starts |= std::uint64_t{1} << at;
                    columns += testing::columns_in_data(ch);
                }
            }
            for (; at < sizeof chunk; ++at) chunk[at] = 'a';
            for (auto [name, reader] : readers) {
                ChunkCharacters found = reader(chunk, 0);
                if (!found.plain) continue;
                ++plain_seen;
                ASSERT_EQ(found.starts, starts) << name << " U+" << std::hex << static_cast<long>(ch);
                ASSERT_EQ(count_bits(found.starts) + count_bits(found.wide), columns)
                    << name << " U+" << std::hex << static_cast<long>(ch) << " after " << lead;
            }
        }
    }
    EXPECT_GT(plain_seen, 0u);
}

}  // namespace
}  // namespace zet::filters
