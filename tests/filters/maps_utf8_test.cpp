// ibm_iso -u and iso_ibm -u, in-process: characters, invalid bytes, and
// sequences across the ends of input blocks.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filters/code_page_437.h"
#include "filters/maps.h"
#include "filters/maps_utf8.h"
#include "io/unicode.h"
#include "io/utf8.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/mask_widths.h"
#include "support/well_formed_utf8.h"

namespace zet::filters {
namespace {

using testing::capture;
using namespace std::string_literals;

struct Case {
    const char* name;
    std::string input;
    std::string output;
};

void check(void (*run)(), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SAME_BYTES(capture(c.input, run).out, c.output);
        auto verbose = capture(c.input, run, true);
        EXPECT_SAME_BYTES(verbose.out, c.output);
    }
}

TEST(IbmIsoUtf8, BytesFrom128BecomeTheirCharacters) {
    check(ibm_iso_utf8, {
        {"letters", "Caf\x82 \x9a" "ber\n", "Caf\xc3\xa9 \xc3\x9c" "ber\n"},
        {"box drawing", "\xc9\xcd\xbb\r\n", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n"},
        {"Greek and signs", "\xe0\xe1\xe3\xec\xfb", "\xce\xb1\xc3\x9f\xcf\x80\xe2\x88\x9e\xe2\x88\x9a"},
        {"the no-break space", "\xff", "\xc2\xa0"},
        {"bytes below 128 pass, DEL and NUL too", "\0\x7f\x1a\tx"s, "\0\x7f\x1a\tx"s},
        {"empty", "", ""},
    });
}

TEST(IsoIbmUtf8, CharactersBecomeCodePage437) {
    check(iso_ibm_utf8, {
        {"characters it has", "Caf\xc3\xa9 \xc3\x9c" "ber \xce\xb1\xe2\x95\x94\xe2\x88\x9e",
         "Caf\x82 \x9a" "ber \xe0\xc9\xec"},
        {"the no-break space it has", "\xc2\xa0", "\xff"},
        {"ISO 8859-1 it lacks goes by iso_ibm", "\xc3\x92\xc3\x97\xc2\xb4\xc3\xbe", "\x95X` "},
        {"C1 controls become C0 controls", "\xc2\x85\xc2\x8a", "\x05\n"},
        {"DEL becomes a space", "\x7f", " "},
        {"base letters of decompositions", "\xc4\x87\xc5\xbe\xc7\x96\xe1\xb8\x88",
         "czuC"},
        {"a base letter code page 437 has beyond ASCII", "\xce\xac", "\xe0"},  // ά: α
        {"no base letter it has: a space", "\xe2\x82\xac \xc7\xbe \xe6\xbc\xa2 \xf0\x9f\x98\x80",
         "       "},
        {"invalid bytes as ISO 8859-1", "\xe9t\xe9 \xc3 \xe2\x82\n\xed\xa0\x80",
         "\x82t\x82 A \x83\x02\n\xa1 \x00"s},
        {"a sequence cut by the end of the input", "ab\xf0\x9f\x98", "ab\xeb\x1f\x18"},
    });
}

// A sequence across the end of a block (64 KiB and 128 KiB into the input),
// or a cut one there.
TEST(IsoIbmUtf8, SequencesAcrossBlocks) {
    for (std::size_t before : {65535u, 65534u, 65533u, 131071u, 131070u}) {
        SCOPED_TRACE(before);
        std::string ascii(before, 'a');
        EXPECT_SAME_BYTES(capture(ascii + "\xc3\xa9z", iso_ibm_utf8).out, ascii + "\x82z");
        EXPECT_SAME_BYTES(capture(ascii + "\xe2\x95\x94z", iso_ibm_utf8).out, ascii + "\xc9z");
        EXPECT_SAME_BYTES(capture(ascii + "\xf0\x9f\x98\x80z", iso_ibm_utf8).out, ascii + " z");
        EXPECT_SAME_BYTES(capture(ascii + "\xe2\x95z", iso_ibm_utf8).out, ascii + "\x83\x15z");
        EXPECT_SAME_BYTES(capture(ascii + "\xe2\x95", iso_ibm_utf8).out, ascii + "\x83\x15");
    }
}

// Every byte from 128 through ibm_iso -u and back through iso_ibm -u, on
// both sides of the 64-byte chunks.
TEST(IsoIbmUtf8, TurnsIbmIsoBack) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != 127) all += static_cast<char>(b);
    all += all + std::string(37, 'x') + all;
    std::string utf8 = capture(all, ibm_iso_utf8).out;
    EXPECT_SAME_BYTES(capture(utf8, iso_ibm_utf8).out, all);
}

// ---- iso_ibm -u as its rules read, a character at a time -------------------

// The code page 437 byte of ch, or none.
int code_page_byte(char32_t ch) {
    if (ch < 128) return static_cast<int>(ch);
    for (int b = 128; b < 256; ++b)
        if (code_page_437[b - 128] == ch) return b;
    return -1;
}

std::uint8_t iso_ibm_byte(unsigned b) {  // b from 127, as iso_ibm maps it
    return static_cast<std::uint8_t>(iso_ibm_map[b - 127]);
}

// Below 127 itself; what code page 437 has, its byte; the rest of ISO 8859-1
// as iso_ibm maps it; beyond, the first character of the decomposition when
// code page 437 has it, else a space.
std::uint8_t reference_byte(char32_t ch) {
    if (ch < 127) return static_cast<std::uint8_t>(ch);
    if (ch < 256) {
        int own = ch == 127 ? -1 : code_page_byte(ch);
        return own >= 0 ? static_cast<std::uint8_t>(own) : iso_ibm_byte(ch);
    }
    if (int own = code_page_byte(ch); own >= 0) return static_cast<std::uint8_t>(own);
    char32_t base = io::decomposition_start(ch);
    int own = base == ch || base == 127 ? -1 : code_page_byte(base);
    return own >= 0 ? static_cast<std::uint8_t>(own) : ' ';
}

std::string reference_iso_ibm_utf8(const std::string& input) {
    std::string out;
    for (std::size_t i = 0; i < input.size();) {
        auto b = static_cast<unsigned char>(input[i]);
        char32_t ch = b;
        std::size_t length = testing::well_formed_sequence(input, i, ch);
        out += static_cast<char>(length == 0 ? (b < 127 ? b : iso_ibm_byte(b)) : reference_byte(ch));
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

std::string utf8_of(char32_t ch) {
    std::uint8_t bytes[4];
    return {reinterpret_cast<const char*>(bytes), io::encode_character(ch, bytes)};
}

// Every character below U+10000 and a run of those above, in runs of ASCII,
// of accents and of CJK, each mask width.
TEST(IsoIbmUtf8, EveryCharacterAgreesWithItsRules) {
    std::string all;
    for (char32_t ch = 0; ch < 0x10000; ++ch) {
        if (ch >= 0xd800 && ch < 0xe000) continue;
        all += utf8_of(ch);
        all += ch % 7 == 0 ? " " : ch % 5 == 0 ? "\u6f22" : "";
    }
    for (char32_t ch = 0x10000; ch < 0x110000; ch += 0x101) all += utf8_of(ch);
    testing::for_each_mask_width(
        [&] { ASSERT_SAME_BYTES(capture(all, iso_ibm_utf8).out, reference_iso_ibm_utf8(all)); });
}

// CJK text (where 64-byte chunks go through masks, sequence by sequence) and
// European text (where they are copied and mended), with one other piece put
// at every offset of two chunks: the other kinds of sequence, those cut or
// invalid, and a sequence across the chunk's end.
TEST(IsoIbmUtf8, EveryKindOfSequenceAtEveryOffset) {
    const std::string pieces[] = {
        "\xc3\xa9", "\xc4\x87", "\xe2\x95\x94", "\xf0\x9f\x98\x80", "\x7f", "\x80", "\xbf",
        "\xc3",     "\xe6\xbc",  "\xe0\x80\x80", "\xe0\xa0\x80", "\xed\xa0\x80", "\xed\x9f\xbf",
        "\xef\xbf\xbf", "\xf4\x90\x80\x80", "\xff", "\xc0\xaf", "\xe1\xb8\x88", "\t", "\0"s,
    };
    const std::string texts[] = {"\xe6\xbc\xa2\xe5\xad\x97 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\t",
                                 "caf\xc3\xa9 na\xc3\xafve the of and "};
    testing::for_each_mask_width([&] {
        for (const std::string& text : texts)
            for (const std::string& piece : pieces)
                for (std::size_t offset = 0; offset < 140; ++offset) {
                    std::string input;
                    while (input.size() < 400) input += text;
                    input.insert(offset, piece);
                    std::string out = capture(input, iso_ibm_utf8).out;
                    if (out != reference_iso_ibm_utf8(input)) {
                        ADD_FAILURE() << "piece " << testing::escaped(piece) << " at " << offset;
                        return;
                    }
                }
    });
}

// Random bytes weighted to lead and continuation bytes, long enough to cross
// the input blocks.
TEST(IsoIbmUtf8, AgreesWithItsRulesOnRandomBytes) {
    static const unsigned char weighted[] = {'a', ' ', '\n', 0x7f, 0x80, 0x9f, 0xa0, 0xbf, 0xc2, 0xc3,
                                             0xdf, 0xe0, 0xe6, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    std::mt19937 random(437);
    testing::for_each_mask_width([&] {
        for (int round = 0; round < 40; ++round) {
            std::string input(round % 8 == 0 ? 300000 : 5000, 'x');
            for (char& c : input)
                if (random() % 4) c = static_cast<char>(weighted[random() % std::size(weighted)]);
            ASSERT_SAME_BYTES(capture(input, iso_ibm_utf8).out, reference_iso_ibm_utf8(input))
                << "round " << round;
        }
    });
}

}  // namespace
}  // namespace zet::filters
