// ibm_iso and iso_ibm through the command line, and against the system's iconv.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

using namespace std::string_literals;

TEST(Maps, Conversions) {
    check_conversions({
        {"ibm_iso", {"t=ibm_iso"}, "Caf\x82 \x9c" "5\r\n\xc9\xcd\xbb\n",
         "Caf\xe9 \xa3" "5\r\n+-+\n"},
        {"iso_ibm", {"t=iso_ibm"}, "Caf\xe9 \xa3" "5\r\n\x8a\xa0\n", "Caf\x82 \x9c" "5\r\n\n \n"},
        {"ibm_iso empty", {"t=ib"}, "", ""},
        {"iso_ibm binary", {"t=is"}, "\0\x7f\xff"s, "\0 \x98"s},
    });
}

// The answers of iconv (without transliteration) for the bytes 127..255, one
// iconv run for all: each byte goes on a line of its own and -c drops what has
// no counterpart, leaving that line empty.
std::map<int, int> iconv_answers(const std::string& from, const std::string& to) {
    std::string lines;
    for (int b = 127; b < 256; ++b) lines += std::string(1, static_cast<char>(b)) + "\n";
    Result converted = run_shell("iconv -c -f " + from + " -t " + to, lines);
    std::map<int, int> answers;
    int b = 127;
    for (std::size_t start = 0; start < converted.out.size() && b < 256; ++b) {
        std::size_t end = converted.out.find('\n', start);
        if (end == std::string::npos) break;
        if (end - start == 1) answers[b] = static_cast<unsigned char>(converted.out[start]);
        start = end + 1;
    }
    EXPECT_EQ(b, 256) << "iconv gave fewer lines than it was given";
    return answers;
}

// Bytes 127..255 through zet, in order.
std::string zet_high_bytes(const std::string& transformation) {
    std::string high;
    for (int b = 127; b < 256; ++b) high += static_cast<char>(b);
    Result mapped = run_zet({transformation, "-v"}, high);
    EXPECT_EQ(mapped.out.size(), high.size());
    return mapped.out;
}

struct Agreement {
    const char* transformation;
    const char* from;
    const char* to;
    std::set<int> same_character;  // bytes that keep their character
    std::set<int> own_choices;     // bytes where zet knowingly answers otherwise
};

// Every byte that keeps its character must give iconv's answer, and so must every
// other byte iconv can convert, but for the few where this program chose another
// byte: DEL becomes a space both ways, the no-break space a plain space, and
// the middle dot the bullet 249.
TEST(Maps, AgreeWithIconvWhereTheCharacterIsKept) {
    ZET_POSIX_ONLY("iconv runs through bash");
    if (run_shell("command -v iconv").status != 0) GTEST_SKIP() << "iconv is not installed";
    std::set<int> ibm_same;
    for (int b = 128; b <= 157; ++b) ibm_same.insert(b);  // letters and currency signs
    for (int b = 160; b <= 175; ++b)
        if (b != 169) ibm_same.insert(b);  // letters, ordinals, marks, not, fractions, quotes
    ibm_same.insert({225, 230, 241, 246, 248, 250, 253, 255});
    std::set<int> iso_same = {161, 162, 163, 165, 170, 171, 172, 176, 177, 178, 181, 186, 187,
                              188, 189, 191, 196, 197, 198, 199, 201, 209, 214, 220, 223, 247};
    for (int b = 224; b <= 255; ++b)
        if (b != 227 && b != 240 && b != 245 && b != 248 && b != 253 && b != 254)
            iso_same.insert(b);  // the small letters code page 437 holds
    const Agreement agreements[] = {
        {"t=ibm_iso", "CP437", "ISO-8859-1", ibm_same, {127}},
        {"t=iso_ibm", "ISO-8859-1", "CP437", iso_same, {127, 160, 183}},
    };
    for (const Agreement& a : agreements) {
        SCOPED_TRACE(a.transformation);
        std::map<int, int> iconv = iconv_answers(a.from, a.to);
        std::string ours = zet_high_bytes(a.transformation);
        ASSERT_EQ(ours.size(), 129u);
        for (int b = 127; b < 256; ++b) {
            int mine = static_cast<unsigned char>(ours[b - 127]);
            auto answer = iconv.find(b);
            if (a.same_character.count(b)) {
                ASSERT_NE(answer, iconv.end()) << "iconv cannot convert " << b;
                EXPECT_EQ(mine, answer->second) << "byte " << b;
            } else if (answer != iconv.end() && !a.own_choices.count(b)) {
                EXPECT_EQ(mine, answer->second) << "byte " << b << " differs from iconv";
            }
        }
    }
}

// With -u, code page 437 is read and written as iconv's CP437 has it: every
// byte but the controls and DEL is its character in UTF-8, and back.
TEST(Maps, Utf8FormsAreIconvsCodePage437) {
    ZET_POSIX_ONLY("iconv runs through bash");
    if (run_shell("command -v iconv").status != 0) GTEST_SKIP() << "iconv is not installed";
    std::string code_page;
    for (int b = 32; b < 256; ++b)
        if (b != 127) code_page += static_cast<char>(b);
    code_page += "\r\n" + code_page + "\n";
    Result peer = run_shell("iconv -f CP437 -t UTF-8", code_page);
    ASSERT_EQ(peer.status, 0);
    for (const char* option : {"-u", "-utf8"}) {
        SCOPED_TRACE(option);
        Result ours = run_zet({"t=ibm_iso", option, "-v"}, code_page);
        EXPECT_TRUE(ours.out == peer.out);
        Result back = run_zet({"t=iso_ibm", option, "-v"}, peer.out);
        EXPECT_TRUE(back.out == code_page);
    }
}

}  // namespace
}  // namespace zet::testing
