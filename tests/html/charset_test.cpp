// The charset a page declares, as the HTML standard's prescan reads it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/charset.h"
#include "html/utf8.h"
#include "html/windows_1252.h"
#ifndef _WIN32
#include <iconv.h>
#endif

namespace zet::html {
namespace {

Declared declared(const std::string& head) {
    // The size goes along with the pointer, so the end of the head is the end of the string and
    // not a NUL.
    return declared_charset({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()});
}

struct Case {
    const char* name;
    std::string head;
    Declared declared;
};

TEST(Charset, DeclaredAsTheStandardsPrescanReadsIt) {
    // After 1020 bytes only "<met" falls within the first 1024, so the tag is not found. Its
    // counterpart puts the 20 bytes of the same tag after 1000 others, which ends at 1020 and
    // counts.
    const std::string far(1020, 'x');
    // The rows come in pairs that differ in one point, so a change of a rule shows up as a single
    // failing name. A content attribute counts only together with http-equiv, in either order,
    // while a charset attribute wins even when it comes last. "<!-->" is a whole comment, so the
    // meta after it is read.
    for (const Case& c : std::vector<Case>{
             {"nothing", "<html><p>caf\xc3\xa9", Declared::nothing},
             {"byte order mark", "\xef\xbb\xbf<p>x", Declared::utf8},
             {"byte order mark cut short", "\xef\xbb", Declared::nothing},
             {"meta charset", "<meta charset=\"utf-8\">", Declared::utf8},
             {"in any case, unquoted", "<META CHARSET=UTF8>", Declared::utf8},
             {"single quotes, blanks", "<meta\ncharset = ' utf-8 ' >", Declared::utf8},
             {"after a slash", "<meta/charset=utf-8>", Declared::utf8},
             {"other labels of UTF-8", "<meta charset=unicode-1-1-utf-8>", Declared::utf8},
             {"UTF-16 read as UTF-8", "<meta charset=utf-16le>", Declared::utf8},
             {"another charset", "<meta charset=\"iso-8859-1\">", Declared::other},
             {"windows-1252", "<meta charset=windows-1252>", Declared::other},
             {"http-equiv",
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
              Declared::utf8},
             {"content before http-equiv",
              "<meta content='text/html;charset=UTF-8' http-equiv=content-type>", Declared::utf8},
             {"content without http-equiv", "<meta content=\"text/html; charset=utf-8\">",
              Declared::nothing},
             {"content, quoted charset",
              "<meta http-equiv=content-type content='charset=\"utf-8\"'>", Declared::utf8},
             {"content, charset without =",
              "<meta http-equiv=content-type content='charset utf-8'>", Declared::nothing},
             {"content of another charset",
              "<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">",
              Declared::other},
             {"the first attribute of a name counts", "<meta charset=iso-8859-1 charset=utf-8>",
              Declared::other},
             {"charset beats content",
              "<meta http-equiv=content-type content='charset=latin1' charset=utf-8>",
              Declared::utf8},
             {"the first meta that declares",
              "<meta name=x><meta charset=utf-8><meta charset=latin1>", Declared::utf8},
             {"an empty label goes on", "<meta charset=\"\"><meta charset=utf-8>", Declared::utf8},
             {"inside a comment", "<!-- <meta charset=utf-8> --><p>", Declared::nothing},
             {"after an empty comment", "<!--><meta charset=utf-8>", Declared::utf8},
             {"inside an attribute of another tag", "<p title=\"<meta charset=utf-8>\">",
              Declared::nothing},
             {"inside a declaration", "<!DOCTYPE <meta charset=utf-8>>", Declared::nothing},
             {"metadata is no meta", "<metadata charset=utf-8>", Declared::nothing},
             {"after other tags",
              "<!DOCTYPE html><html lang=en><head><title>t</title><meta charset=utf-8>",
              Declared::utf8},
             {"within the first 1024 bytes", far + "<meta charset=utf-8>", Declared::nothing},
             {"just within", std::string(1000, 'x') + "<meta charset=utf-8>", Declared::utf8},
             {"cut short by the end", "<meta charset=utf-8", Declared::nothing},
         }) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT lets the rows after a failing one run too.
        EXPECT_EQ(declared(c.head), c.declared);
    }
}

#ifndef _WIN32
// The bytes 128 to 159 against the C library's windows-1252: the five it
// leaves free stand for themselves.
TEST(Windows1252, AgreesWithIconv) {
    // Naming the byte order keeps iconv from writing a byte order mark first, which would fill the
    // four bytes of out, and fixes the order in which they are put together below.
    iconv_t to_utf32 = iconv_open("UTF-32LE", "WINDOWS-1252");
    // iconv_open reports an unknown charset with -1 and not with null. The test is then skipped,
    // since there is nothing to compare with.
    if (to_utf32 == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no windows-1252 in iconv";
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char out[4] = {};
        char* in_at = &in;
        char* out_at = out;
        std::size_t in_left = 1, out_left = 4;
        // A call without buffers puts the converter back in its initial state, so a byte that
        // failed cannot affect the next one.
        iconv(to_utf32, nullptr, nullptr, nullptr, nullptr);
        bool converted =
            iconv(to_utf32, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
        // The low byte comes first: 128 gives AC 20 00 00, hence 0x20AC, the euro sign. The casts
        // to unsigned char keep a byte such as AC from being sign-extended and setting all the
        // higher bits. The fourth byte is left out because no code point needs more than 21 bits.
        // Where iconv refuses the byte, as for 129, the byte's own value is expected.
        char32_t expected = converted
                                ? static_cast<char32_t>(static_cast<unsigned char>(out[0]) |
                                                        static_cast<unsigned char>(out[1]) << 8 |
                                                        static_cast<unsigned char>(out[2]) << 16)
                                : static_cast<char32_t>(byte);
        EXPECT_EQ(windows_1252(static_cast<std::uint8_t>(byte)), expected) << byte;
    }
    // The EXPECT in the loop does not leave the test, so the converter is closed after a mismatch
    // as well.
    iconv_close(to_utf32);
}
#endif

// The sequences told apart: valid, none, and cut short by the bytes at hand.
TEST(Utf8Sequence, ValidNoneOrCutShort) {
    struct Sequence {
        std::string bytes;
        // 1 to 4 is the length of a valid sequence, 0 means that no valid one starts here, and -1
        // that more bytes could still complete it.
        int length;
    };
    // "\xed\xa0" is 0 and not -1 although it is short: every third byte would make it a surrogate,
    // from D800 on. Likewise "\xf4\x90" already lies beyond 10FFFF. "\xe0\x9f\xbf" would be 7FF,
    // which fits in two bytes, so the longer form is refused. "\xc3" and "A" are separate literals
    // because A is a hex digit and would join the escape.
    for (const Sequence& c : std::vector<Sequence>{
             {"A", 1},
             {"\xc3\xa9", 2},
             {"\xe2\x82\xac", 3},
             {"\xf0\x9f\x98\x80", 4},
             {"\xf4\x8f\xbf\xbf", 4},
             {"\x80", 0},
             {"\xbf", 0},
             {"\xc0\xaf", 0},
             {"\xc1\xbf", 0},
             {"\xe0\x9f\xbf", 0},
             {"\xed\xa0\x80", 0},
             {"\xf0\x8f\xbf\xbf", 0},
             {"\xf4\x90\x80\x80", 0},
             {"\xf5\x80\x80\x80", 0},
             {"\xff", 0},
             {"\xc3"
              "A",
              0},
             {"\xe2\x82"
              "A",
              0},
             {"\xc3", -1},
             {"\xe2\x82", -1},
             {"\xf0\x9f\x98", -1},
             {"\xe0", -1},
             {"\xed\xa0", 0},
             {"\xf4\x90", 0},
         }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(
            utf8_sequence(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
            c.length);
    }
}

}  // namespace
}  // namespace zet::html
