// ibm_iso and iso_ibm through map_high_bytes, in-process: bytes and ticks.

#include <gtest/gtest.h>

#include "filters/maps.h"
#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"

namespace zet::filters {
namespace {

using testing::capture;
using testing::ticks;
using namespace std::string_literals;

// Runs map_high_bytes on input and returns only what it wrote. Tests that check ticks call capture
// themselves, since diag is dropped here.
std::string map_text(const ByteMap& map, std::string_view input, bool verbose = false) {
    return capture(input, [&] { map_high_bytes(map); }, verbose).out;
}

// Takes ints so that values from 128 up can be listed without a cast at each one; 199 becomes the
// byte C7.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
}

TEST(MapHighBytes, KnownEntries) {
    struct Case {
        const ByteMap* map;
        int in, out;
    };
    // 127 is the lowest byte a map covers, and 255 the highest.
    const Case cases[] = {
        {&ibm_iso_map, 127, 32},  {&ibm_iso_map, 128, 199}, {&ibm_iso_map, 130, 233},
        {&ibm_iso_map, 159, 32},  {&ibm_iso_map, 160, 225}, {&ibm_iso_map, 179, 124},
        {&ibm_iso_map, 196, 45},  {&ibm_iso_map, 197, 43},  {&ibm_iso_map, 205, 45},
        {&ibm_iso_map, 225, 223},  {&ibm_iso_map, 227, 182}, {&ibm_iso_map, 249, 183},
        {&ibm_iso_map, 250, 183}, {&ibm_iso_map, 255, 160},
        {&iso_ibm_map, 127, 32},  {&iso_ibm_map, 128, 0},   {&iso_ibm_map, 138, 10},
        {&iso_ibm_map, 141, 13},  {&iso_ibm_map, 159, 31},  {&iso_ibm_map, 160, 32},
        {&iso_ibm_map, 166, 124}, {&iso_ibm_map, 183, 249}, {&iso_ibm_map, 210, 149},
        {&iso_ibm_map, 215, 88},  {&iso_ibm_map, 223, 225}, {&iso_ibm_map, 254, 32},
        {&iso_ibm_map, 255, 152},
    };
    for (const Case& c : cases) {
        // The name is chosen by the address of the map, so anything other than ibm_iso_map is
        // labelled iso_ibm.
        SCOPED_TRACE(std::string(c.map == &ibm_iso_map ? "ibm_iso " : "iso_ibm ") +
                     std::to_string(c.in));
        // The neighbours must come through unchanged, so a byte lost, added or moved fails as well
        // as a wrong entry.
        EXPECT_EQ(map_text(*c.map, bytes({'a', c.in, 'b'})), bytes({'a', c.out, 'b'}));
    }
}

// Every byte value at every offset in a 64-byte chunk, so each one passes
// through both the chunk loop and the tail of a block.
TEST(MapHighBytes, EveryByteGivesOneByteAtEveryAlignment) {
    for (const ByteMap* map : {&ibm_iso_map, &iso_ibm_map}) {
        for (std::size_t offset = 0; offset < 65; ++offset) {
            std::string input(offset, 'x');
            std::string expected(offset, 'x');
            for (int b = 0; b < 256; ++b) {
                input += static_cast<char>(b);
                // Entry 0 of a map belongs to byte 127, hence the subtraction: 128 reads entry 1,
                // and 126 is still expected as itself.
                expected += static_cast<char>(b < 127 ? b : (*map)[b - 127]);
            }
            SCOPED_TRACE(offset);
            EXPECT_SAME_BYTES(map_text(*map, input), expected);
        }
    }
}

TEST(MapHighBytes, TicksOncePerInputLf) {
    struct Case {
        const char* name;
        const ByteMap* map;
        std::string input;
        int ticks;
    };
    // Ticks follow the LFs read, not those written: two bytes 138 and an LF give three LFs out but
    // one tick. The s suffix keeps the text after the NUL, and the last case runs three LFs past a
    // full block, so the count has to carry over.
    const std::vector<Case> cases = {
        {"empty", &ibm_iso_map, "", 0},
        {"two lines", &ibm_iso_map, "a\nb\n", 2},
        {"CR LF, NUL and 26 pass", &ibm_iso_map, "\r\n\0\x1a\n"s, 2},
        {"138 becomes LF without a tick", &iso_ibm_map, "\x8a\x8a\n", 1},
        {"LFs across input blocks", &iso_ibm_map, std::string(io::block_size + 3, '\n'),
         static_cast<int>(io::block_size + 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto verbose = capture(c.input, [&] { map_high_bytes(*c.map); }, true);
        // Only the length is compared, one byte out for each byte in; the tests above check the
        // values.
        EXPECT_EQ(verbose.out.size(), c.input.size());
        EXPECT_SAME_BYTES(verbose.diag, ticks(c.ticks));
        EXPECT_EQ(capture(c.input, [&] { map_high_bytes(*c.map); }, false).diag, "");
    }
}

// The inner call runs first. The third and fourth checks together show how FF is lost: ibm_iso
// makes it A0, and iso_ibm makes A0 a space.
TEST(MapHighBytes, OneMapAfterTheOtherIsNoRoundTrip) {
    EXPECT_EQ(map_text(iso_ibm_map, map_text(ibm_iso_map, "\xe1")), "\xe1");  // sharp s survives
    EXPECT_EQ(map_text(iso_ibm_map, map_text(ibm_iso_map, "\xe0")), " ");   // alpha is lost
    EXPECT_EQ(map_text(iso_ibm_map, "\xa0"), " ");
    EXPECT_EQ(map_text(ibm_iso_map, "\xff"), "\xa0");
    EXPECT_EQ(map_text(ibm_iso_map, map_text(iso_ibm_map, "\xe9")), "\xe9");  // e acute survives
}

}  // namespace
}  // namespace zet::filters
