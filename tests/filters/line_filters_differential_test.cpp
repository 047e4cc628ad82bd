// The line filters against plain byte-at-a-time forms of their rules, on random
// inputs dense in the bytes that matter and on inputs built around the edges of
// the fast paths: lines of 996 to 999 bytes, lines across the end of an input
// block, a CR or a NUL as the last byte of a block, the last 64 bytes of a block
// (which tabs and man leave to the line buffer), tabs at tab stops, BS at
// column 0, man's overstrikes at every place of a 64-byte chunk.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "filters/fold.h"
#include "filters/man.h"
#include "filters/man_forms.h"
#include "filters/strip.h"
#include "filters/tabs.h"
#include "io/streams.h"
#include "support/mask_widths.h"
#include "support/bytes.h"
#include "support/capture.h"

namespace zet::filters {
namespace {

using namespace std::string_literals;

struct Plain {
    std::string out;
    int ticks = 0;
};

// The lines as read_line with the limit 998 gives them: up to each LF, or 997
// bytes of a longer line.
std::vector<std::string> parts_of(const std::string& input) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : input) {
        part += ch;
        if (ch == '\n' || part.size() == 997) parts.push_back(std::move(part)), part.clear();
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string before_nul(const std::string& part) { return part.substr(0, part.find('\0')); }

bool is_whitespace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
bool is_end_byte(char ch) { return ch == '\n' || ch == '\r' || ch == 26; }
bool is_cut(char ch) { return ch == '\r' || ch == '\n'; }
bool is_break(char ch) { return ch == ' ' || ch == '\t'; }

// One line folded step by step, a byte at a time. The piece is the bytes from
// index begin of the line up to end; index i of the piece is line[begin + i].
std::string fold_one_line(const std::string& line, std::size_t width) {
    if (line.size() <= width) return line;
    std::string out;
    std::size_t begin = 0, end = line.size();
    while (end - begin > width) {
        // From index W down to index 1: a CR or LF cuts the piece there and the
        // scan goes on; a space or tab is the break point.
        std::size_t k = 0;
        for (std::size_t i = width; i >= 1; --i) {
            char ch = line[begin + i];
            if (is_cut(ch)) {
                end = begin + i;
            } else if (is_break(ch)) {
                k = i;
                break;
            }
        }
        if (k > 0) {
            out += line.substr(begin, k) + "\r\n";
            begin += k + 1;
        } else if (end - begin > width) {
            // No blank and still longer than W: W bytes, and the rest is the
            // new piece.
            out += line.substr(begin, width) + "\r\n";
            begin += width;
        } else {
            break;  // a cut made it fit: it is the last piece
        }
    }
    // The last piece, up to its first CR or LF.
    std::size_t stop = begin;
    while (stop < end && !is_cut(line[stop])) ++stop;
    return out + line.substr(begin, stop - begin) + "\r\n";
}

Plain plain_fold(const std::string& input, std::size_t width) {
    Plain p;
    for (const std::string& part : parts_of(input)) {
        p.out += fold_one_line(before_nul(part), width);
        ++p.ticks;
    }
    return p;
}

Plain plain_leading(const std::string& input) {
    Plain p;
    for (const std::string& part : parts_of(input)) {
        ++p.ticks;
        std::string text = before_nul(part);
        std::size_t start = 0;
        while (start < text.size() && is_whitespace(text[start])) ++start;
        p.out += start == text.size() ? "\r\n"s : text.substr(start);
    }
    return p;
}

Plain plain_trailing(const std::string& input) {
    Plain p;
    for (const std::string& part : parts_of(input)) {
        ++p.ticks;
        std::string text = before_nul(part);
        while (!text.empty() && is_whitespace(text.back())) text.pop_back();
        p.out += text + "\r\n";
    }
    return p;
}

Plain plain_tabs(const std::string& input, std::size_t width) {
    Plain p;
    for (const std::string& part : parts_of(input)) {
        ++p.ticks;
        std::size_t col = 0;
        for (char ch : part) {
            if (is_end_byte(ch)) break;
            if (ch == '\t') {
                std::size_t spaces = width - col % width;
                p.out += std::string(spaces, ' ');
                col += spaces;
            } else {
                p.out += ch;
                ++col;
            }
        }
        p.out += "\r\n";
    }
    return p;
}

Plain plain_man(const std::string& input, std::size_t width) {
    Plain p;
    for (const std::string& part : parts_of(input)) {
        ++p.ticks;
        std::string stored;
        std::size_t col = 0;
        auto store = [&](char ch) {
            if (stored.size() <= col) stored.resize(col + 1);
            stored[col++] = ch;
        };
        for (char ch : part) {
            if (is_end_byte(ch)) break;
            if (ch == '\b') {
                if (col > 0) --col;
            } else if (ch == '\t') {
                for (std::size_t spaces = width - col % width; spaces > 0; --spaces) store(' ');
            } else if (ch != '\f') {
                store(ch);
            }
        }
        stored.resize(col);
        p.out += before_nul(stored) + "\r\n";
    }
    return p;
}

// Random bytes drawn from alphabet, in lines of random lengths up to longest.
std::string random_text(std::mt19937& rng, std::size_t size, const std::string& alphabet,
                        std::size_t longest) {
    std::string text;
    while (text.size() < size) {
        std::size_t length = rng() % longest;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
        text += '\n';
    }
    return text;
}

// Random bytes drawn from alphabet, without a line end of their own.
std::string random_bytes(std::mt19937& rng, std::size_t size, const std::string& alphabet) {
    std::string bytes;
    while (bytes.size() < size) bytes += alphabet[rng() % alphabet.size()];
    return bytes;
}

// Man-page text: plain, bold (c BS c) and underlined (_ BS c) words in lines of
// every length, so that the overstrikes fall on every place of a 64-byte
// chunk, and every 50th line longer than a part of 997 bytes. Now and then a
// BS at a line's start, after a word or after another BS, bold of a byte from
// C2 on, a NUL, a tab or a form feed among them.
std::string overstrike_text(std::mt19937& rng, std::size_t size) {
    static const std::string words[] = {"a", "of", "the", "zet", "line", "bytes"};
    static const std::string rare[] = {"\b"s, "\b\b"s, "\xdc\b\xdc"s, "\0"s, "\t"s, "\f"s, "x\b"s};
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        if (rng() % 8 == 0) text += '\b';
        text += std::string(line % 67, ' ');
        for (std::size_t word = line % 50 == 49 ? 300 : rng() % 12; word > 0; --word) {
            const std::string& plain = words[rng() % std::size(words)];
            for (char ch : plain) {
                switch (rng() % 4) {
                    case 0: text += {ch, '\b', ch}; break;
                    case 1: text += {'_', '\b', ch}; break;
                    default: text += ch;
                }
            }
            if (rng() % 16 == 0) text += rare[rng() % std::size(rare)];
            text += ' ';
        }
        text += '\n';
    }
    return text;
}

// filler bytes up to offset, then the bytes of tail: puts tail at a block edge.
std::string at_offset(std::size_t offset, const std::string& tail, const std::string& line) {
    std::string text;
    while (text.size() + line.size() <= offset) text += line;
    text += std::string(offset - text.size(), 'f');
    return text + tail + "\nafter\tthe\bedge  \n";
}

std::vector<std::string> make_inputs() {
    std::vector<std::string> all;
    std::mt19937 rng(11);
    const std::string dense = "ab \t\t\b\b\f\r\n\0\x1a_\xe9\v "s;
    const std::string prose = "abcdefgh ijk lm  \t\xe9"s;
    const std::string long_lines = prose + prose + prose + "\r\b\b\0\x1a"s;
    const std::size_t block = io::block_size;
    for (std::size_t longest : {std::size_t{20}, std::size_t{120}, std::size_t{1100}}) {
        all.push_back(random_text(rng, 2 * block + 777, dense, longest));
        all.push_back(random_text(rng, 2 * block + 333, prose, longest));
    }
    all.push_back(random_text(rng, 2 * block, long_lines, 3000));
    // Lines of 996 to 999 bytes with a tab, CR, BS or blank at the seams.
    for (std::size_t length : {996, 997, 998, 999, 1995}) {
        for (const std::string& end : {""s, "\r"s, "\t"s, " "s, "\b"s, "\0"s}) {
            std::string line;
            while (line.size() + end.size() < length) line += (line.size() % 7 == 3) ? ' ' : 'x';
            line += end;
            line.resize(length, 'y');
            std::string text;
            while (text.size() < 20000) text += line + "\n" + "\tshort\b_\n";
            all.push_back(text);
        }
    }
    // The byte that matters at a block's end, at the edge of the last 64
    // bytes, or just past them, after lines of several lengths.
    for (std::size_t from_end : {1, 2, 64, 65, 997}) {
        for (const std::string& tail : {"\r"s, "\r\n"s, "\0"s, "\t"s, "\b\b"s, " \t\r"s}) {
            all.push_back(at_offset(block - from_end, tail, "a line\tof text \b_x\n"));
            all.push_back(at_offset(block - from_end, tail, std::string(995, 'w') + "\n"));
        }
    }
    all.push_back(overstrike_text(rng, 3 * block + 99));
    // Chunks of one overstrike and empty lines, whose output is twice the
    // input: many of them without a flush would overrun the output buffer.
    std::string grows;
    while (grows.size() < 3 * block) grows += "a\ba" + std::string(61, '\n');
    all.push_back(grows);
    // An overstrike across a block's end, or across the edge of its last 64
    // bytes.
    for (std::size_t from_end : {1, 2, 3, 64, 65, 66}) {
        for (const std::string& tail : {"a\bab\bb"s, "_\bu_\bv"s, "\n\bx\by"s})
            all.push_back(at_offset(block - from_end, tail, "b\bbo\bol\bld\bd and _\bu_\bn\n"));
    }
    // A line that ends in the middle of every 64-byte chunk of a block.
    std::string text;
    for (std::size_t length = 0; text.size() < 2 * block; length = (length + 1) % 130)
        text += std::string(length, 'c') + "\t\n";
    all.push_back(text);
    // Chunks of text, tabs and LFs alone, which tabs writes stop by stop from
    // the tabs' distances: a tab at every offset of a chunk, after every
    // column, runs of tabs across the edges of chunks and parts, and lines of
    // tabs only.
    std::string tabbed;
    for (std::size_t length = 0; tabbed.size() < 2 * block; length = (length + 1) % 150)
        tabbed += std::string(length, 't') + "\t" + std::string(length % 5, 'u') + "\t\t" +
                  std::string(length % 17, '\t') + "v\n";
    all.push_back(tabbed);
    all.push_back(random_text(rng, 2 * block + 111, "ab\t\t\t"s, 1100));
    all.push_back(random_text(rng, block + 99, "\t"s, 300));
    // Lines of several blocks, which the block loops take in parts of 997
    // bytes: without a line end at all, and ended, with short lines after.
    all.push_back(random_bytes(rng, 3 * block + 555, long_lines));
    std::string long_line = random_bytes(rng, 3 * block, prose);
    all.push_back(long_line);
    all.push_back(long_line + "\n" + random_text(rng, block, dense, 30) + long_line);
    // Text whose lines mostly go through as they are, as in source files and
    // prose: the line shapes below in turn, with words of a length that moves
    // each line end through every offset of a 64-byte chunk, over several
    // blocks. Among them lines of blanks alone, blanks before a CR LF, blanks
    // that reach beyond the next chunk, a NUL among blanks, and lines of 996
    // to 998 bytes.
    const std::vector<std::string> shapes = {
        "", "\tindented", "  two", "", "   ", " \r", "text  ", "text\r", "text \r", "\v\fx",
        std::string(70, ' ') + "deep", std::string(130, ' ') + "deeper", std::string(300, '\t'),
        "ab\0  cd", "  \0", "x\0\r", std::string(995, 'l'), std::string(996, 'l'),
        std::string(997, 'l'), "\r", " \n", "\r\r",
    };
    std::string prose_text;
    for (std::size_t i = 0; prose_text.size() < 3 * block; ++i) {
        const std::string& shape = shapes[i % shapes.size()];
        std::string words = std::string(i % 61, 'w') + (i % 3 ? " and" : "");
        bool shape_first = i % 2 == 0;
        prose_text += (shape_first ? shape + words : words + shape) + "\n";
        for (std::size_t plain = i % 5; plain > 0; --plain) prose_text += std::string(i % 71, 'p') + "\n";
    }
    all.push_back(prose_text);
    all.push_back(prose_text.substr(1));
    all.push_back(prose_text.substr(37, 2 * block));
    all.push_back("no line end at all \t\b");
    all.push_back("");
    return all;
}

const std::vector<std::string>& inputs() {
    static const std::vector<std::string> all = make_inputs();
    return all;
}

template <class Transformation, class PlainForm>
void check(std::int16_t width, Transformation transformation, PlainForm plain) {
    for (const std::string& input : inputs()) {
        Plain expected = plain(input);
        auto run = [&] {
            if constexpr (std::is_invocable_v<Transformation, std::size_t>)
                transformation(static_cast<std::size_t>(width));
            else
                transformation();
        };
        auto got = testing::capture(input, run, true);
        ASSERT_SAME_BYTES(got.out, expected.out) << "width " << width << ", input of " << input.size()
                                             << " bytes starting " << input.substr(0, 40);
        ASSERT_SAME_BYTES(got.diag, testing::ticks(expected.ticks)) << "input of " << input.size();
    }
}

TEST(LineFiltersDifferential, FoldAgreesWithThePlainForm) {
    testing::for_each_mask_width([] {
        for (std::int16_t width : {11, 63, 64, 79, 997})
            check(width, fold, [&](const std::string& in) { return plain_fold(in, width); });
    });
}

TEST(LineFiltersDifferential, LeadingAgreesWithThePlainForm) {
    check(0, leading, plain_leading);
}

TEST(LineFiltersDifferential, TrailingAgreesWithThePlainForm) {
    testing::for_each_mask_width([] { check(0, trailing, plain_trailing); });
}

TEST(LineFiltersDifferential, TabsAgreesWithThePlainForm) {
    testing::for_each_mask_width([] {
        for (std::int16_t width : {1, 3, 4, 5, 8, 16, 17})
            check(width, tabs, [&](const std::string& in) { return plain_tabs(in, width); });
    });
}

TEST(LineFiltersDifferential, ManAgreesWithThePlainForm) {
    for_each_man_form([] {
        for (std::int16_t width : {3, 4, 16, 17})
            check(width, man, [&](const std::string& in) { return plain_man(in, width); });
    });
}

}  // namespace
}  // namespace zet::filters
