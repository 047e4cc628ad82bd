// The -u forms through the command line: UTF-16 against iconv, and the
// transformations that pass UTF-8 through as it stands, with -u and without.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

using namespace std::string_literals;

// Latin, Greek, Cyrillic, CJK and characters beyond the BMP, with CR LF and
// LF line ends.
const std::string mixed_text =
    "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x94 \xc4\x87" "ao \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 "
    "\xd0\x9c\xd0\xb8\xd1\x80 \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80\xf0\x9d\x84\x9e \xe2\x82\xac"
    "\r\n\tindented  \n";

TEST(Utf8, NullsTurnsUtf16WithAMarkIntoWhatIconvGives) {
    ZET_POSIX_ONLY("iconv runs through bash");
    if (run_shell("command -v iconv").status != 0) GTEST_SKIP() << "iconv is not installed";
    std::string text;
    // 68 bytes 3000 times make 204,000 bytes of input.
    for (int i = 0; i < 3000; ++i) text += mixed_text;
    Scratch scratch;
    scratch.write("text", text);
    for (const char* order : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(order);
        // iconv writes no mark when the byte order is named, so the test puts it in front itself.
        // FF FE stands for little-endian, FE FF for big-endian.
        std::string mark = order == std::string("UTF-16LE") ? "\xff\xfe" : "\xfe\xff";
        Result encoded = run_shell("iconv -f UTF-8 -t "s + order + " text", {}, scratch.dir());
        ASSERT_EQ(encoded.status, 0);
        scratch.write("utf16", mark + encoded.out);
        Result ours = run_zet({"t=nulls", "-u", "-v", "utf16"}, {}, scratch.dir());
        // Plain UTF-16 makes iconv take the byte order from the mark and leave the mark out of its
        // output, which is what zet has to match.
        Result peer = run_shell("iconv -f UTF-16 -t UTF-8 utf16", {}, scratch.dir());
        ASSERT_EQ(peer.status, 0);
        EXPECT_TRUE(ours.out == peer.out);
        // Comparing with the source as well shows that the way through UTF-16 lost nothing, CR LF
        // and LF included.
        EXPECT_TRUE(ours.out == text);
    }
}

// These work on bytes that UTF-8 never uses inside a sequence (CR, LF, space,
// tab), so its text passes exactly, and -u changes nothing.
TEST(Utf8, LineEndsStripAndUuencodePassUtf8Through) {
    std::string text;
    // The cut of 20 to 49 bytes often ends inside a character: 20 keeps only the first byte of a
    // two-byte Greek letter, right before the LF. Others, such as 28, end in a space for trailing
    // to take off.
    for (int i = 0; i < 200; ++i) text += mixed_text + "  " + mixed_text.substr(0, 20 + i % 30) + "\n";
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        // Steps past the replacement: the LF inside a new CR LF would otherwise be found again
        // without end.
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
            s.replace(at, from.size(), to);
        return s;
    };
    // The text mixes both line ends, so it goes to bare LF first. Turning it straight into DOS
    // text would make CR CR LF of the lines that already had a CR.
    std::string unix_text = replaced(text, "\r\n", "\n");
    std::string dos_text = replaced(unix_text, "\n", "\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input, output;
    };
    std::string leading_out, trailing_out;
    for (std::size_t start = 0; start < unix_text.size();) {
        // Relies on the text ending in LF: a failed find plus 1 would be 0 and start the loop
        // over. For "ab\n" at 0, end is 3 and the line is the 2 bytes before the LF.
        std::size_t end = unix_text.find('\n', start) + 1;
        std::string line = unix_text.substr(start, end - start - 1);
        // Every line here holds something other than blanks. A blank one would make substr throw.
        leading_out += line.substr(line.find_first_not_of(" \t")) + "\n";  // its own line end
        // Unlike leading, trailing is expected to end its lines in CR LF though its input has bare
        // LF.
        trailing_out += line.substr(0, line.find_last_not_of(" \t") + 1) + "\r\n";
        start = end;
    }
    const Case cases[] = {
        {"dos_unix", {"t=dos_unix"}, dos_text, unix_text},
        {"unix_dos", {"t=unix_dos"}, unix_text, dos_text},
        {"leading", {"t=leading"}, unix_text, leading_out},
        {"trailing", {"t=trailing"}, unix_text, trailing_out},
    };
    for (const Case& c : cases) {
        // The first round passes -v twice, which gives the run without -u the same number of
        // arguments.
        for (const char* option : {"-v", "-u"}) {
            SCOPED_TRACE(std::string(c.name) + " " + option);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"-v", option});
            EXPECT_TRUE(run_zet(args, c.input).out == c.output);
        }
    }
    Scratch scratch;
    scratch.write("text", text);
    Result plain = run_zet({"t=encode", "-v", "text"}, {}, scratch.dir());
    Result with_u = run_zet({"t=encode", "-v", "-u", "text"}, {}, scratch.dir());
    EXPECT_TRUE(plain.out == with_u.out);
    // One encoded file serves both decodes, as the check above holds the two encodings equal.
    scratch.write("uu", plain.out);
    for (const char* option : {"-v", "-u"}) {
        SCOPED_TRACE(std::string("decode ") + option);
        Result decoded = run_zet({"t=decode", "-v", option, "uu"}, {}, scratch.dir());
        EXPECT_EQ(decoded.status, 0);
        EXPECT_TRUE(decoded.out == text);
    }
}

}  // namespace
}  // namespace zet::testing
