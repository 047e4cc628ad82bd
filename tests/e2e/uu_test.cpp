// encode and decode through the command line, and against Python's binascii
// and GNU sharutils' uuencode and uudecode.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

const std::string missing_end_message =
    "No uuencode \"end\" statement in input file \"unknown.bin\"!\n";

// Random bytes with every byte value, long enough to cross input blocks and
// pipe reads, of a size that leaves a short last line.
std::string sample_bytes() {
    std::mt19937 generator(5);
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    while (bytes.size() < 300 * 1000 + 7) bytes += static_cast<char>(generator());
    return bytes;
}

bool have(const std::string& tool) { return run_shell("command -v " + tool).status == 0; }

TEST(Uuencode, HeaderHoldsMode644AndTheBaseName) {
    Result piped = run_zet({"t=encode", "-v"}, "abc");
    EXPECT_EQ(visible(piped.out), visible("begin 644 unknown.bin\r\n#86)C\r\n`\r\nend\r\n"));
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);

    // Names are lowercased as typed and find the file in any case; the header
    // keeps the lowercased base name.
    Scratch scratch;
    std::filesystem::create_directory(scratch.path("sub"));
    scratch.write("sub/data.bin", "abc");
    Result named = run_zet({"T=UE", "-V", "Sub/DATA.Bin", "OUT.UU"}, {}, scratch.dir());
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(visible(scratch.read("out.uu")),
              visible("begin 644 data.bin\r\n#86)C\r\n`\r\nend\r\n"));
}

// Names that POSIX allows: a line end and "end" in the name, a backslash, a colon.
TEST(Uuencode, HeaderOfHostileNames) {
    ZET_POSIX_ONLY("control bytes, backslashes and colons in file names");
    Scratch scratch;
    std::filesystem::create_directory(scratch.path("in"));
    std::filesystem::create_directory(scratch.path("out"));
    const std::vector<std::pair<std::string, std::string>> names = {
        {"x\r\nend\r\n", "x__end__"},
        {"a\\b.txt", "b.txt"},
        {"c:d.txt", "d.txt"},
        {"esc\x1b[31m\x7f", "esc_[31m_"},
    };
    for (const auto& [name, header_name] : names) {
        SCOPED_TRACE(visible(name));
        scratch.write("in/" + name, "abc");
        Result result = run_zet({"t=encode", "-v", "i=../in/" + name, "o=x.uu"}, {},
                                scratch.path("out"));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(visible(scratch.read("out/x.uu")),
                  visible("begin 644 " + header_name + "\r\n#86)C\r\n`\r\nend\r\n"));
        std::filesystem::remove(scratch.path("out/x.uu"));
    }
}

TEST(Uudecode, Conversions) {
    check_conversions({
        {"encoded file", {"t=decode"}, "begin 777 x\r\n#86)C\r\n \r\nend\r\n", "abc"},
        {"key ud, and nothing read after end", {"t=ud"}, "#86)C\r\n`\r\nend\r\n!80\r\n", "abc"},
    });
}

TEST(Uudecode, MissingEndLineIsReportedButSucceeds) {
    Result piped = run_zet({"t=de", "-v"}, "begin 777 x\r\n#86)C\r\n \r\n");
    EXPECT_EQ(piped.out, "abc");
    EXPECT_EQ(piped.err, missing_end_message);
    EXPECT_EQ(piped.status, 0);

    // Bare LF line ends decode nothing.
    Result unix_text = run_zet({"t=de", "-v"}, "begin 777 x\n#86)C\n \nend\n");
    EXPECT_EQ(unix_text.out, "");
    EXPECT_EQ(unix_text.err, missing_end_message);
    EXPECT_EQ(unix_text.status, 0);

    Scratch scratch;
    scratch.write("in.uu", "");
    Result named = run_zet({"t=de", "-v", "in.uu", "out.bin"}, {}, scratch.dir());
    EXPECT_EQ(named.err, "No uuencode \"end\" statement in input file \"in.uu\"!\n");
    EXPECT_EQ(named.status, 0);
    EXPECT_TRUE(scratch.exists("out.bin"));
}

// binascii writes one line per call, ending in a bare LF, with backquotes for
// zero when asked to; it knows no header and no end line.
TEST(Uuencode, AgreesWithPythonBinascii) {
    ZET_POSIX_ONLY("python3 runs through bash");
    if (run_shell("python3 -c 'import binascii'").status != 0)
        GTEST_SKIP() << "python3 with binascii is not installed";
    Scratch scratch;
    scratch.write("data.bin", sample_bytes());
    ASSERT_EQ(run_zet({"t=encode", "-v", "data.bin", "ours.uu"}, {}, scratch.dir()).status, 0);
    Result python = run_shell("python3 -", R"(
import binascii
data = open('data.bin', 'rb').read()
lines = [binascii.b2a_uu(data[i:i + 45], backtick=True) for i in range(0, len(data), 45)]
text = b'begin 644 data.bin\n' + b''.join(lines) + b'`\nend\n'
open('expected.uu', 'wb').write(text.replace(b'\n', b'\r\n'))
ours = open('ours.uu', 'rb').read().split(b'\r\n')
open('decoded.bin', 'wb').write(b''.join(binascii.a2b_uu(line) for line in ours[1:-3]))
for backtick in (False, True):
    lines = [binascii.b2a_uu(data[i:i + 45], backtick=backtick) for i in range(0, len(data), 45)]
    text = b'begin 644 data.bin\n' + b''.join(lines) + b'`\nend\n'
    open(f'theirs{int(backtick)}.uu', 'wb').write(text.replace(b'\n', b'\r\n'))
)", scratch.dir());
    ASSERT_EQ(python.status, 0) << python.err;
    std::string data = scratch.read("data.bin");
    EXPECT_TRUE(scratch.read("ours.uu") == scratch.read("expected.uu")) << "not the same text";
    EXPECT_TRUE(scratch.read("decoded.bin") == data) << "a2b_uu of our lines";
    for (const char* theirs : {"theirs0.uu", "theirs1.uu"}) {
        SCOPED_TRACE(theirs);
        Result decoded = run_zet({"t=decode", "-v", theirs}, {}, scratch.dir());
        EXPECT_TRUE(decoded.out == data);
        EXPECT_EQ(decoded.err, "");
    }
}

// GNU uuencode writes "begin 644 name", backquotes for zero and bare LF line
// ends: our text is the same but for the CR of each line end. Left to choose
// the file itself, uudecode writes the base name in its own folder, mode 644.
TEST(Uuencode, AgreesWithSharutils) {
    ZET_POSIX_ONLY("sharutils run through bash");
    if (!have("uuencode") || !have("uudecode"))
        GTEST_SKIP() << "GNU sharutils (uuencode, uudecode) is not installed";
    Scratch scratch;
    std::string data = sample_bytes();
    scratch.write("data.bin", data);
    Result theirs = run_shell("uudecode -o gnu.bin < <(zet t=encode -v data.bin) && "
                              "chmod 644 data.bin && uuencode data.bin data.bin | sed 's/$/\\r/'",
                              {}, scratch.dir());
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_TRUE(scratch.read("gnu.bin") == data) << "uudecode of our text";
    EXPECT_TRUE(theirs.out == run_zet({"t=encode", "-v", "data.bin"}, {}, scratch.dir()).out)
        << "not the text of uuencode";
    Result decoded = run_zet({"t=decode", "-v"}, theirs.out);
    EXPECT_TRUE(decoded.out == data) << "our decode of uuencode's text";
    EXPECT_EQ(decoded.err, "");

    std::filesystem::create_directories(scratch.path("a/b/c"));
    Result named = run_shell("umask 022 && cd a/b/c && zet t=encode -v ../../../data.bin o=x.uu && "
                             "uudecode x.uu", {}, scratch.dir());
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(scratch.read("a/b/c/data.bin") == data);
    EXPECT_EQ(static_cast<int>(std::filesystem::status(scratch.path("a/b/c/data.bin")).permissions()),
              0644);
}

}  // namespace
}  // namespace zet::testing
