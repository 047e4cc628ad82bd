// nulls -u, in-process: which inputs are UTF-16, and UTF-16 to UTF-8 against
// a decoder written from the rules, unit by unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "filters/nulls_utf8.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/mask_widths.h"

namespace zet::filters {
namespace {

using testing::capture;
using namespace std::string_literals;

// Splits each unit by shifts, so the result does not depend on the byte order of the machine: u"a"
// gives 61 00, or 00 61 when big-endian. No mark is added; callers put one in front or in the
// text.
std::string utf16(const std::u16string& text, bool big_endian) {
    std::string bytes;
    for (char16_t u : text) {
        char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xff);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Hands utf16_order the string's own bytes as unsigned values.
Utf16 order_of(const std::string& bytes) {
    return utf16_order({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(NullsUtf8, TellsUtf16ByItsMarkOrItsNuls) {
    struct Case {
        const char* name;
        std::string start;
        Utf16 order;
    };
    // Eight ASCII letters put NULs at offsets 1, 3 to 15, just enough to tell the order; seven are
    // too few. The NUL appended in the next case falls on offset 16, an even one, and makes the
    // evidence contradictory. A mark needs no NULs to support it.
    const Case cases[] = {
        {"mark FF FE", "\xff\xfe" "a", Utf16::little_endian},
        {"mark FE FF", "\xfe\xff", Utf16::big_endian},
        {"8 NULs at odd offsets", utf16(u"abcdefgh", false), Utf16::little_endian},
        {"8 NULs at even offsets", utf16(u"abcdefgh", true), Utf16::big_endian},
        {"7 NULs", utf16(u"abcdefg", false), Utf16::none},
        {"NULs at both", utf16(u"abcdefgh", false) + "\0"s, Utf16::none},
        {"text", "plain text\n", Utf16::none},
        {"empty", "", Utf16::none},
        {"one byte of a mark", "\xff", Utf16::none},
    };
    for (const Case& c : cases) EXPECT_EQ(order_of(c.start), c.order) << c.name;
}

TEST(NullsUtf8, Utf16BecomesUtf8) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // The input without a mark starts with eight ASCII letters, so that its NULs give the order
    // away. Literals are split after some escapes because a hex escape would otherwise take a
    // following b as one more digit.
    const std::vector<Case> cases = {
        {"little-endian with its mark", "\xff\xfe" + utf16(u"caf\u00e9 \u20ac\r\n", false),
         "caf\xc3\xa9 \xe2\x82\xac\r\n"},
        {"big-endian with its mark", "\xfe\xff" + utf16(u"\u6f22\u5b57\n", true),
         "\xe6\xbc\xa2\xe5\xad\x97\n"},
        {"without a mark", utf16(u"abcdefgh\u0107\n", false), "abcdefgh\xc4\x87\n"},
        {"a surrogate pair", "\xff\xfe" + utf16(u"\U0001f600!", false), "\xf0\x9f\x98\x80!"},
        {"a lone high surrogate", "\xff\xfe" + utf16(u"a\xd83d" u"b", false),
         "a\xef\xbf\xbd" "b"},
        {"a lone low surrogate", "\xff\xfe" + utf16(u"a\xde00", false), "a\xef\xbf\xbd"},
        {"a high surrogate at the end", "\xfe\xff" + utf16(u"a\xd83d", true), "a\xef\xbf\xbd"},
        {"an odd last byte", "\xff\xfe" "a\0b"s, "a\xef\xbf\xbd"},
        {"U+0000 is dropped", "\xff\xfe" + utf16(u"a\0b"s, false), "ab"},
        {"a mark later is kept", "\xff\xfe" + utf16(u"a\xfeff", false), "a\xef\xbb\xbf"},
        {"only a mark", "\xff\xfe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SAME_BYTES(capture(c.input, nulls_utf8).out, c.output);
    }
}

TEST(NullsUtf8, OtherInputLosesItsNuls) {
    std::string start = "a\0b\0c\0"s;  // NULs at odd offsets, but only 3
    std::string later(10000, 'x');
    // With the 6 bytes of start before them, these NULs stand at offsets 5006 to 5044, beyond the
    // first 4,096 bytes, and must be dropped there too.
    for (int i = 0; i < 20; ++i) later[5000 + 2 * i] = '\0';
    EXPECT_SAME_BYTES(capture(start + later + "\n", nulls_utf8).out,
                      "abc" + std::string(10000 - 20, 'x') + "\n");
    auto verbose = capture("a\0\nb\n"s, nulls_utf8, true);
    EXPECT_SAME_BYTES(verbose.out, "a\nb\n");
    EXPECT_EQ(verbose.diag, testing::ticks(2));
}

// UTF-16 to UTF-8 as the rules read, unit by unit.
std::string decoded(const std::string& bytes, bool big_endian) {
    // The cast through unsigned char keeps FF at 255; a signed char would widen to a huge value
    // and break the comparisons and sums below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    // Gives nothing for U+0000, which is how the reference drops it. The longer forms add their
    // lead and middle bytes in the branches and share the last byte at the end: U+20AC gives E2,
    // 82, then AC.
    auto encode = [](std::uint32_t ch) {
        std::string out;
        if (ch == 0) return out;
        if (ch < 0x80) return out += static_cast<char>(ch), out;
        if (ch < 0x800) {
            out += static_cast<char>(0xc0 | ch >> 6);
        } else if (ch < 0x10000) {
            out += static_cast<char>(0xe0 | ch >> 12);
            out += static_cast<char>(0x80 | (ch >> 6 & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | ch >> 18);
            out += static_cast<char>(0x80 | (ch >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (ch >> 6 & 0x3f));
        }
        return out += static_cast<char>(0x80 | (ch & 0x3f)), out;
    };
    std::vector<std::uint32_t> units;
    std::size_t i = 0;
    // A mark of either order is skipped, whatever big_endian says, so the caller must pass the
    // order that fits. Only the start is looked at; a later U+FEFF is encoded like any other
    // character.
    if (bytes.size() >= 2 && ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) == 0xfe && byte(1) == 0xff))) i = 2;
    // Stops before an odd last byte, which is dealt with after the units.
    for (; i + 1 < bytes.size(); i += 2)
        units.push_back(big_endian ? byte(i) * 256 + byte(i + 1) : byte(i + 1) * 256 + byte(i));
    std::string out;
    for (std::size_t k = 0; k < units.size(); ++k) {
        std::uint32_t u = units[k];
        bool high = u >= 0xd800 && u < 0xdc00, low = u >= 0xdc00 && u < 0xe000;
        // A high surrogate counts as half a pair only if a low one comes next. D83D DE00 gives
        // 10000 + 3D * 400 + 200 = 1F600, all in hex. In D83D D83D DE00 the first becomes U+FFFD
        // and the second is tried afresh, as the start of a pair.
        if (high && k + 1 < units.size() && units[k + 1] >= 0xdc00 && units[k + 1] < 0xe000) {
            out += encode(0x10000 + (u - 0xd800) * 0x400 + (units[k + 1] - 0xdc00));
            // The low surrogate is used up; without this step it would come out again as a lone
            // one.
            ++k;
        } else {
            out += encode(high || low ? 0xfffd : u);
        }
    }
    if (bytes.size() % 2 == 1 && bytes.size() > 2) out += encode(0xfffd);
    return out;
}

// Mostly ASCII with accents, CJK, pairs and lone surrogates, long enough to
// cross the first 4,096 bytes and the blocks after them.
TEST(NullsUtf8, AgreesWithItsRulesOnRandomText) {
    // Surrogates are separate pieces, so chance makes both pairs and lone ones. No piece has a low
    // byte of zero: NULs then come only from high bytes, at offsets of one parity, and inputs
    // without a mark stay recognisable.
    static const char16_t pieces[] = {u'a', u'b', u' ', u'\n', u'\r', 0xe9, 0x107, 0x3a9, 0x6f22,
                                      0xd83d, 0xde01, 0xfffd, 0x101, 0x7f, 0x80, 0xff};
    std::mt19937 random(16);
    for (int round = 0; round < 60; ++round) {
        // These eight letters supply the NULs that tell the order in the two rounds of three that
        // have no mark.
        std::u16string text = u"abcdefgh";
        std::size_t length = random() % (round % 4 == 0 ? 100000 : 3000);
        for (std::size_t i = 0; i < length; ++i)
            text += random() % 3 ? u'x' : pieces[random() % std::size(pieces)];
        bool big_endian = round % 2;
        std::string input = (round % 3 ? "" : big_endian ? "\xfe\xff" : "\xff\xfe") + utf16(text, big_endian);
        // An odd last byte, which must become one U+FFFD.
        if (round % 5 == 0) input += 'z';
        // Makes sure the input is taken as UTF-16 at all, since decoded describes only that case.
        ASSERT_EQ(order_of(input.substr(0, 4096)) != Utf16::none, true) << round;
        std::string expected = decoded(input, big_endian);
        auto lines = static_cast<int>(std::count(expected.begin(), expected.end(), '\n'));
        testing::for_each_mask_width([&] {
            // Compared as a bool, so a failure names the round instead of printing texts of up to
            // 100,000 units.
            ASSERT_TRUE(capture(input, nulls_utf8).out == expected) << "round " << round;
            ASSERT_EQ(capture(input, nulls_utf8, true).diag, testing::ticks(lines)) << "round " << round;
        });
    }
}

// Each kind of unit, and of run of them, at every offset of the 16- and
// 32-unit chunks, and on both sides of the first 4,096 bytes and of the later
// block ends, among ASCII, accents or CJK text; both byte orders.
TEST(NullsUtf8, EveryKindOfUnitAtEveryOffset) {
    // Besides single units these hold the ends of the two- and three-byte ranges, a lone high
    // surrogate before a pair, and a run of nine accents.
    const std::u16string kinds[] = {
        u"\n",          u"\r\n",        u"\0"s,          u"\u00e9",          u"\u07ff\u0080",
        u"\u0800",      u"\u6f22\uffff", u"\xd83d\xde00", u"\xd83d",           u"\xde00",
        u"\xdbff\xdfff", u"\xd83d\xd83d\xde00", u"\ufeff",   u"\u00e9\u00e8\u00e0\u00fc\u00e9\u00e8\u00e0\u00fc\u00e9",
    };
    const std::u16string fillers[] = {u"x", u"\u00e9", u"\u6f22"};
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k <= 40; ++k) offsets.push_back(k);
    // Offsets count units after the mark, so a kind at 2047 starts at byte 2 * 2048 = 4,096. Going
    // from three units before each edge to two after it puts the kind before, across and behind
    // the boundary.
    for (std::size_t edge : {2047u, 2048u + 16384u, 2048u + 32768u})  // units
        for (std::size_t k = edge - 3; k <= edge + 2; ++k) offsets.push_back(k);
    testing::for_each_mask_width([&] {
        for (bool big_endian : {false, true})
            for (const auto& filler : fillers)
                for (const auto& kind : kinds)
                    for (std::size_t offset : offsets) {
                        // The mark settles the order, as accents and CJK need not supply enough
                        // NULs on one side. utf16 writes it in the order under test.
                        std::u16string text = u"\xfeff";
                        while (text.size() < offset + 1) text += filler;
                        text.resize(offset + 1);
                        text += kind;
                        // Forty more units are longer than a 32-unit chunk, so the kind is not
                        // always left to the end of the input.
                        for (int k = 0; k < 40; ++k) text += filler;
                        std::string input = utf16(text, big_endian);
                        std::string out = capture(input, nulls_utf8).out;
                        if (out != decoded(input, big_endian)) {
                            // Only the first unit is named, so the three kinds that begin with
                            // D83D share a label.
                            ADD_FAILURE() << "unit " << std::hex << unsigned{kind[0]} << std::dec
                                          << " at " << offset << (big_endian ? ", big-endian" : "");
                            // Leaves the lambda at the first mismatch, so one fault does not
                            // report every later combination of this run.
                            return;
                        }
                    }
    });
}

}  // namespace
}  // namespace zet::filters
