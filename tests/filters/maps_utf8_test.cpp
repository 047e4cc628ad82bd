// ibm_iso -u and iso_ibm -u, in-process: characters, invalid bytes, and
// sequences across the ends of input blocks.

#include <gtest/gtest.h>

#include <string>

#include "filters/code_page_437.h"
#include "filters/maps.h"
#include "filters/maps_utf8.h"
#include "io/utf8.h"
#include "support/bytes.h"
#include "support/capture.h"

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

}  // namespace
}  // namespace zet::filters
