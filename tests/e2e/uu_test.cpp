// encode and decode through the command line, and against Python's binascii
// and GNU sharutils' uuencode and uudecode.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

using namespace std::string_literals;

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

// Names that POSIX allows: a line end and "end" in the name, a backslash, a
// colon, a leading "~", and names whose base name is empty.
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
        {"~root", "_root"},
        {"rep:", "unknown.bin"},
        {"x\\", "unknown.bin"},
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

// A decode that does not reach its end line fails, whatever stopped it: the
// output file goes, a pipe has had what was decoded up to there.
TEST(Uudecode, WithoutItsEndLineTheRunFails) {
    const std::string short_line =
        "zet:  Can't decode line 2 of input file \"unknown.bin\": too short, and not the last "
        "data line\n";
    struct Case {
        const char* name;
        std::string input;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"empty input", "", "", missing_end_message},
        {"text, no uuencode", "Dear all,\r\nsee you.\r\n", "", missing_end_message},
        {"cut after a data line", "begin 777 x\r\n#86)C\r\n \r\n", "abc", missing_end_message},
        {"end right after the last data line", "begin 644 x\n#86)C\nend\n", "abc",
         missing_end_message},
        {"a short line between data lines", "begin 644 x\n$86)C8\n#86)C\n`\nend\n", "",
         short_line},
        {"base64 cut", "begin-base64 644 x\nYWJj\n", "abc", missing_end_message},
        {"not base64", "begin-base64 644 x\nYWJj\nYW Jj\n====\n", "abc",
         "zet:  Can't decode line 3 of input file \"unknown.bin\": not base64\n"},
        {"==== inside a group", "begin-base64 644 x\nYWJjZA\n====\n", "abc",
         "zet:  Can't decode line 3 of input file \"unknown.bin\": base64 ends inside a group "
         "of four\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result piped = run_zet({"t=de", "-v"}, c.input);
        EXPECT_EQ(visible(piped.out), visible(c.out));
        EXPECT_EQ(piped.err, c.err);
        EXPECT_EQ(piped.status, 249);

        Scratch scratch;
        scratch.write("in.uu", c.input);
        Result named = run_zet({"t=de", "in.uu", "out.bin"}, {}, scratch.dir());
        EXPECT_EQ(named.status, 249);
        EXPECT_FALSE(scratch.exists("out.bin"));
        std::string report = "  Input file: in.uu\n  Output file: out.bin\n  Transformation: uudecode   ";
        EXPECT_EQ(named.err.substr(0, report.size()), report);
        EXPECT_NE(named.err.find("input file \"in.uu\""), std::string::npos) << named.err;
    }
}

TEST(Uudecode, UnixAndDosLineEndsDecodeAlike) {
    check_conversions({
        {"bare LF", {"t=decode"}, "begin 644 x\n#86)C\n`\nend\n", "abc"},
        {"end line without a line end", {"t=decode"}, "begin 644 x\n#86)C\n`\nend", "abc"},
        {"spaces taken off", {"t=decode"}, "begin 644 x\n$86)C\n\nend\n", "abc\0"s},
        {"base64", {"t=decode"}, "begin-base64 644 x\r\nYWJj\r\n====\r\n", "abc"},
    });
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

// GNU uuencode's text (bare LF, backquotes) and its base64 (uuencode -m), as
// written, with CR LF line ends, inside a mail with a header before and text
// after it, and cut short: zet decodes what GNU uudecode decodes, and fails
// where it fails, having written only bytes of the data.
TEST(Uudecode, AgreesWithSharutilsOnTheirText) {
    ZET_POSIX_ONLY("sharutils run through bash");
    if (!have("uuencode") || !have("uudecode"))
        GTEST_SKIP() << "GNU sharutils (uuencode, uudecode) is not installed";
    Scratch scratch;
    std::string data = sample_bytes();
    scratch.write("data.bin", data);
    Result made = run_shell(R"(
uuencode data.bin data.bin > plain.uu && uuencode -m data.bin data.bin > base64.uu &&
for f in plain base64; do
  sed 's/$/\r/' $f.uu > $f.crlf.uu
  { printf 'From: someone\nSubject: the file\n\nHere it is:\n\n'; cat $f.uu;
    printf '\n-- \nSOMEONE\nsome text after it\n'; } > $f.mail.uu
  head -c 100000 $f.uu > $f.cut.uu
done)", {}, scratch.dir());
    ASSERT_EQ(made.status, 0) << made.err;
    for (std::string kind : {"plain", "base64"}) {
        for (std::string form : {"", ".crlf", ".mail", ".cut"}) {
            std::string name = kind + form + ".uu";
            SCOPED_TRACE(name);
            Result gnu = run_shell("uudecode -o - " + name, {}, scratch.dir());
            Result ours = run_zet({"t=decode", "-v", name}, {}, scratch.dir());
            if (form == ".cut") {
                EXPECT_NE(gnu.status, 0);
                EXPECT_EQ(ours.status, 249);
                EXPECT_TRUE(data.starts_with(ours.out)) << "not the start of the data";
                continue;
            }
            if (name != "base64.crlf.uu") {  // uudecode takes a CR for base64 ("invalid input")
                EXPECT_EQ(gnu.status, 0) << gnu.err;
                EXPECT_TRUE(gnu.out == data) << "uudecode gives other bytes";
            }
            EXPECT_EQ(ours.status, 0) << ours.err;
            EXPECT_TRUE(ours.out == data) << "not the bytes of uudecode";
        }
    }
}

// Text with spaces for zero (binascii's form, zet's own before it wrote
// backquotes) whose trailing spaces sed took off: binascii reads the missing
// characters as zeros, line by line, and so does zet, to the original bytes of
// /usr/bin/ls; GNU uudecode stops at the first such line ("Short file"). Our
// own text of ls loses nothing through sed. Base64 of Python's base64 module
// in a begin-base64 block decodes to its bytes.
TEST(Uudecode, SpacesTakenOffAgreeWithPythonBinascii) {
    ZET_POSIX_ONLY("python3 and sed run through bash");
    if (run_shell("python3 -c 'import binascii, base64'").status != 0)
        GTEST_SKIP() << "python3 with binascii is not installed";
    if (!std::filesystem::exists("/usr/bin/ls")) GTEST_SKIP() << "no /usr/bin/ls";
    Scratch scratch;
    Result made = run_shell(R"(
cp /usr/bin/ls ls.bin
python3 - <<'PYTHON'
import binascii, base64
data = open('ls.bin', 'rb').read()
lines = [binascii.b2a_uu(data[i:i + 45]) for i in range(0, len(data), 45)]
open('spaces.uu', 'wb').write(b'begin 644 ls\n' + b''.join(lines) + b' \nend\n')
stripped = [line.rstrip(b' \n') for line in lines]
open('binascii.bin', 'wb').write(b''.join(binascii.a2b_uu(line) for line in stripped))
open('python.b64', 'wb').write(b'begin-base64 644 ls\n' + base64.encodebytes(data) + b'====\n')
PYTHON
sed 's/ *$//' spaces.uu > stripped.uu
sed 's/ *$//;s/$/\r/' spaces.uu > stripped.crlf.uu
zet t=encode -v ls.bin | sed 's/ *$//' > ours.uu)", {}, scratch.dir());
    ASSERT_EQ(made.status, 0) << made.err;
    std::string data = scratch.read("ls.bin");
    ASSERT_NE(scratch.read("spaces.uu"), scratch.read("stripped.uu")) << "sed took nothing off";
    EXPECT_TRUE(scratch.read("binascii.bin") == data) << "binascii does not fill in zeros";
    for (const char* name : {"stripped.uu", "stripped.crlf.uu", "ours.uu", "python.b64"}) {
        SCOPED_TRACE(name);
        Result ours = run_zet({"t=decode", "-v", name}, {}, scratch.dir());
        EXPECT_EQ(ours.status, 0) << ours.err;
        EXPECT_TRUE(ours.out == data) << ours.out.size() << " bytes of " << data.size();
    }
}

}  // namespace
}  // namespace zet::testing
