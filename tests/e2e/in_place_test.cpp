// --in-place: each named file replaced by its conversion, or left exactly as it
// was, with one report line or message for each; the run goes on after a
// failure and ends with the status of the first.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/table_names.h"

namespace zet::testing {
namespace {

using namespace std::string_literals;

// The names a run leaves, without what the test put there itself.
bool no_replacement_left(const Scratch& scratch) {
    // A match at position 0 is required, so a name with ".zet" further on does not count.
    for (const std::string& name : scratch.names())
        if (name.rfind(".zet", 0) == 0) return false;
    return true;
}

// One refused command line. The message is compared with the whole of standard error, so any
// further output fails the case too.
struct UsageError {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

// Some cases name b.txt, which does not exist, and still get the usage error and not a read error:
// the order of the arguments is judged before the files are opened.
TEST(InPlaceUsage, MisplacedNamesAreUsageErrors) {
    const std::vector<UsageError> errors = {
        {"a name before it", {"t=do", "a.txt", "--in-place", "b.txt"},
         "zet:  --in-place comes before the names of the files\n"},
        {"i= before it", {"t=do", "i=a.txt", "--in-place", "b.txt"},
         "zet:  --in-place comes before the names of the files\n"},
        {"i= after it", {"--in-place", "t=do", "i=a.txt"},
         "zet:  --in-place replaces the files named after it: \"i=a.txt\" has no place there\n"},
        {"o= after it", {"--in-place", "a.txt", "o=b.txt", "t=do"},
         "zet:  --in-place replaces the files named after it: \"o=b.txt\" has no place there\n"},
        {"the DOS form of o=", {"-r", "/ob.txt", "t=do"},
         "zet:  --in-place replaces the files named after it: \"/ob.txt\" has no place there\n"},
        {"standard input", {"--in-place", "t=do", "-"},
         "zet:  --in-place replaces the files named after it: \"-\" has no place there\n"},
        {"--keep-date alone", {"t=do", "--keep-date", "a.txt", "b.txt"},
         "zet:  --keep-date goes with --in-place\n"},
    };
    for (const UsageError& error : errors) {
        SCOPED_TRACE(error.name);
        Scratch scratch;
        scratch.write("a.txt", "a\r\n");
        Result result = run_zet(error.args, {}, scratch.dir());
        EXPECT_EQ(result.status, 252);
        EXPECT_EQ(result.err, error.message);
        // The list also shows that no b.txt was created for "o=b.txt" and that no replacement was
        // begun.
        EXPECT_EQ(scratch.names(), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(scratch.read("a.txt"), "a\r\n");
    }
}

// A missing t= gives 251 and a number outside the table 250, both with a file name present. The
// number is taken from the table itself, so the test stays right when transformations are added.
TEST(InPlaceUsage, TheTransformationIsCheckedFirst) {
    Scratch scratch;
    scratch.write("a.txt", "a\r\n");
    EXPECT_EQ(run_zet({"--in-place", "a.txt"}, {}, scratch.dir()).status, 251);
    std::string past = "t=" + std::to_string(first_number_past_the_table());
    EXPECT_EQ(run_zet({"--in-place", "a.txt", past, "-v"}, {}, scratch.dir()).status, 250);
    EXPECT_EQ(scratch.read("a.txt"), "a\r\n");
}

// Adding either option to the help text makes this test fail, so the two have to be changed
// together.
TEST(InPlaceUsage, StaysOutOfTheUsageText) {
    Result result = run_zet({"--help"});
    EXPECT_EQ(result.out.find("in-place"), std::string::npos);
    EXPECT_EQ(result.out.find("keep-date"), std::string::npos);
}

// The long form is accepted in any mix of case, and so is the short one. The folder has to hold
// exactly the two names afterwards, so a leftover under any name would be noticed, not just one
// that starts with .zet.
TEST(InPlace, EverySpellingOfTheModeReplacesTheFiles) {
    for (const char* mode : {"--in-place", "--IN-PLACE", "--In-Place", "-r", "-R"}) {
        SCOPED_TRACE(mode);
        Scratch scratch;
        scratch.write("a.txt", "a\r\nb\r\n");
        scratch.write("b.txt", "c\r\n");
        Result result = run_zet({mode, "t=dos_unix", "-v", "a.txt", "b.txt"}, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(scratch.read("a.txt"), "a\nb\n");
        EXPECT_EQ(scratch.read("b.txt"), "c\n");
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    }
}

// Options may follow the names: the files are converted after the last argument.
TEST(InPlace, OptionsAfterTheNamesCount) {
    Scratch scratch;
    scratch.write("tabs.txt", "\tx\r\n");
    // The name comes before both t= and w=. A run that converted each name as it met it would have
    // no transformation yet; with w=8 known, the tab at the start of the line becomes eight
    // spaces.
    Result result = run_zet({"--in-place", "tabs.txt", "t=tabs", "w=8", "-v"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scratch.read("tabs.txt"), "        x\r\n");
}

// Each file gets the bytes that one run of zet gives for it.
TEST(InPlace, EachFileGetsTheBytesOfOneRun) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
        {{"t=unix_dos"}, "one\ntwo\n"},
        {{"t=fold", "w=12"}, "a line that is longer than twelve columns\r\n"},
        {{"t=html_txt"}, "<p>See <a href=\"x.html\">this</a>.</p>\r\n"},
        {{"t=html_txt", "-x"}, "<p>See <a href=\"x.html\">this</a>.</p>\r\n"},
        {{"t=txt_html"}, "caf\xe9 & more\r\n"},
        {{"t=trailing"}, "a  \r\nb\t\r\n"},
    };
    for (const auto& [args, input] : runs) {
        // The last argument is added so that the two html_txt runs, with and without -x, can be
        // told apart in a failure.
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : ""));
        Scratch scratch;
        scratch.write("file.txt", input);
        std::vector<std::string> one = args;
        one.insert(one.end(), {"-v", "i=file.txt", "o=expected.txt"});
        // The ordinary run comes first, because the in-place run overwrites file.txt, its input.
        // It is an ASSERT since there is nothing to compare with if it fails. The test thus checks
        // that the two ways agree, not that the conversion itself is right.
        ASSERT_EQ(run_zet(one, {}, scratch.dir()).status, 0);
        std::vector<std::string> in_place = {"--in-place", "-v", "file.txt"};
        // Here the options follow the name, while the ordinary run has them in front; the result
        // must not depend on that.
        in_place.insert(in_place.end(), args.begin(), args.end());
        Result result = run_zet(in_place, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(visible(scratch.read("file.txt")), visible(scratch.read("expected.txt")));
    }
}

// The header has to carry the name of the original file, not that of the temporary file the output
// is first written to. The second file checks that the name is renewed and not kept from the
// first.
TEST(InPlace, EncodeNamesEachFileInItsHeader) {
    Scratch scratch;
    // The s suffix takes the length from the literal; as a plain C string it would end at its
    // first byte, the NUL, and the file would be empty.
    scratch.write("a.bin", "\0\x01\x02"s);
    scratch.write("b.bin", "xyz");
    Result result = run_zet({"--in-place", "t=encode", "-v", "a.bin", "b.bin"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scratch.read("a.bin").rfind("begin 644 a.bin\r\n", 0), 0u) << scratch.read("a.bin");
    EXPECT_EQ(scratch.read("b.bin").rfind("begin 644 b.bin\r\n", 0), 0u) << scratch.read("b.bin");
}

// A NUL in the first 4,096 bytes makes a file binary; UTF-16 is told by its
// byte order mark. encode, decode and nulls take every file.
TEST(InPlace, BinaryAndUtf16FilesAreSkippedButForTheTransformationsThatTakeThem) {
    struct Case {
        const char* name;
        std::string transformation;
        std::string bytes;
        std::string message;  // empty: converted
    };
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
    // The NUL is byte 4,099, after 4,096 letters, a CR and a line feed. The CR LF gives dos_unix
    // something to change, which the check for converted files needs.
    const std::string late_nul = std::string(4096, 'a') + "\r\n\0"s;
    // The UTF-16 samples also have NULs among their first bytes, so the byte order mark has to be
    // looked at before the search for a NUL, or they would be reported as binary. The
    // little-endian literal is split after \xfe because the escape would otherwise take the letter
    // a as another hex digit.
    const std::vector<Case> cases = {
        {"a PNG", "t=dos_unix", png, "zet:  \"f.dat\": binary file, skipped\n"},
        {"a NUL as the 4,096th byte", "t=unix_dos", std::string(4095, 'a') + "\0"s,
         "zet:  \"f.dat\": binary file, skipped\n"},
        {"a NUL beyond the first 4,096 bytes", "t=dos_unix", late_nul, ""},
        {"UTF-16LE", "t=dos_unix", "\xff\xfe" "a\0\r\0\n\0"s,
         "zet:  \"f.dat\": UTF-16 text (t=nulls -u makes UTF-8 of it), skipped\n"},
        {"UTF-16BE", "t=trailing", "\xfe\xff\0a\0\r\0\n"s,
         "zet:  \"f.dat\": UTF-16 text (t=nulls -u makes UTF-8 of it), skipped\n"},
        {"a PNG through nulls", "t=nulls", png, ""},
        {"a PNG through encode", "t=encode", png, ""},
        {"NULs through decode", "t=decode", "begin 644 x\r\n#86)C\r\n`\r\nend\r\n\0\0"s, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("f.dat", c.bytes);
        Result result = run_zet({"--in-place", c.transformation, "-v", "f.dat"}, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.message);
        if (c.message.empty()) {
            // An empty message means converted, so a new case of that kind needs bytes that its
            // transformation really changes; otherwise this check fails although the run was
            // right.
            EXPECT_NE(scratch.read("f.dat"), c.bytes);
        } else {
            EXPECT_EQ(scratch.read("f.dat"), c.bytes);
        }
        EXPECT_TRUE(no_replacement_left(scratch));
    }
}

// What the UTF-16 message suggests does it, -u as with one file.
TEST(InPlace, NullsWithUtf8TurnsAUtf16FileIntoUtf8) {
    Scratch scratch;
    // After the mark FF FE come the units 00E9, 000D and 000A, low byte first. E9 becomes the two
    // bytes C3 A9 in UTF-8, CR and LF stay one byte each, and the mark is dropped.
    scratch.write("utf16.txt", "\xff\xfe\xe9\0\r\0\n\0"s);
    Result result = run_zet({"--in-place", "t=nulls", "-u", "-v", "utf16.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(visible(scratch.read("utf16.txt")), visible("\xc3\xa9\r\n"));
}

// Each name resolved as an input name is; the new file keeps the original's name.
TEST(InPlace, NamesAreFoundAsTypedThenWithoutRegardToCase) {
    // The first file is named exactly as stored; the second is stored as Notes.Txt but asked for
    // as notes.txt. The list of names afterwards shows that the new file took the stored spelling,
    // not the typed one.
    Scratch scratch;
    scratch.write("README.TXT", "r\r\n");
    scratch.write("Notes.Txt", "n\r\n");
    Result result = run_zet({"--in-place", "t=do", "-v", "README.TXT", "notes.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"Notes.Txt", "README.TXT"}));
    EXPECT_EQ(scratch.read("README.TXT"), "r\n");
    EXPECT_EQ(scratch.read("Notes.Txt"), "n\n");
}

// A.TXT leads to a.txt too, so names have to be compared after they are resolved, not as typed.
// unix_dos would add another CR on a second pass, and the single report line shows that the
// repeats are dropped silently.
TEST(InPlace, AFileNamedTwiceIsConvertedOnce) {
    Scratch scratch;
    scratch.write("a.txt", "a\n");
    Result result = run_zet({"--in-place", "t=unix_dos", "a.txt", "A.TXT", "a.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scratch.read("a.txt"), "a\r\n");
    EXPECT_EQ(result.err, "  Transformation: convert UNIX text to DOS text\n  a.txt: converted\n");
}

// The report: one line per file, in the order of the names; messages for the
// files skipped or failed, also with -v.
TEST(InPlace, ReportsOneLinePerFile) {
    Scratch scratch;
    scratch.write("crlf.txt", "a\r\n");
    scratch.write("lf.txt", "b\n");
    scratch.write("image.png", "\x89PNG\0"s);
    scratch.write("more.txt", "c\r\n");
    std::vector<std::string> names = {"crlf.txt", "lf.txt", "image.png", "missing.txt", "more.txt"};
    std::vector<std::string> args = {"--in-place", "t=dos_unix"};
    args.insert(args.end(), names.begin(), names.end());
    Result result = run_zet(args, {}, scratch.dir());
    EXPECT_EQ(result.status, 255);
    // The two messages come before the report lines, even before that of crlf.txt, which is named
    // first. Someone reading the output cannot rely on messages and report lines being mixed in
    // the order of the names; the order holds within each kind.
    EXPECT_EQ(result.err,
              "  Transformation: convert DOS text to UNIX text\n"
              "zet:  \"image.png\": binary file, skipped\n"
              "zet:  Can't read input file \"missing.txt\"" + because(ENOENT, 2) + "\n"
              "  crlf.txt: converted\n"
              "  lf.txt: unchanged\n"
              "  more.txt: converted\n");
    EXPECT_EQ(scratch.read("crlf.txt"), "a\n");
    EXPECT_EQ(scratch.read("more.txt"), "c\n");

    // The second run repeats the same names on files that are already converted. With -v the
    // heading and the report lines disappear, while the skip, the failure and the status 255 stay.
    args.push_back("-v");
    Result quiet = run_zet(args, {}, scratch.dir());
    EXPECT_EQ(quiet.status, 255);
    EXPECT_EQ(quiet.err,
              "zet:  \"image.png\": binary file, skipped\n"
              "zet:  Can't read input file \"missing.txt\"" + because(ENOENT, 2) + "\n");
}

// "f7.txt" and "line 7" (built by appends: gcc 12 takes a + of a literal and
// a number's text for an overlapping copy).
std::string numbered(const char* prefix, int number, const char* suffix) {
    std::string text = prefix;
    text.append(std::to_string(number)).append(suffix);
    return text;
}

// The status is that of the first failure; the run goes on after each.
TEST(InPlace, OneFailureInTheMiddleLeavesTheOthersConverted) {
    Scratch scratch;
    std::vector<std::string> args = {"--in-place", "t=dos_unix", "-v"};
    for (int i = 0; i < 20; ++i) {
        std::string name = numbered("f", i, ".txt");
        scratch.write(name, numbered("line ", i, "\r\n"));
        // f10.txt is written to the folder, but gone.txt takes its place among the arguments. It
        // therefore has to keep its CR LF below, which also shows that files not named are left
        // alone.
        args.push_back(i == 10 ? "gone.txt" : name);
    }
    Result result = run_zet(args, {}, scratch.dir());
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "zet:  Can't read input file \"gone.txt\"" + because(ENOENT, 2) + "\n");
    for (int i = 0; i < 20; ++i) {
        std::string name = numbered("f", i, ".txt");
        EXPECT_EQ(scratch.read(name), numbered("line ", i, i == 10 ? "\r\n" : "\n")) << name;
    }
    EXPECT_TRUE(no_replacement_left(scratch));
}

// More files than one flush takes (1,024): the groups after the first are put
// in place too, and every new file goes.
TEST(InPlace, FilesBeyondOneGroupAreConverted) {
    Scratch scratch;
    std::vector<std::string> args = {"--in-place", "t=unix_dos", "-v"};
    // With groups of 1,024 the last 76 files, f1024.txt to f1099.txt, fall into a second group.
    for (int i = 0; i < 1100; ++i) {
        args.push_back(numbered("f", i, ".txt"));
        scratch.write(args.back(), numbered("", i, "\n"));
    }
    Result result = run_zet(args, {}, scratch.dir());
    // The text is cut to 500 characters, because a run that goes wrong for many files could print
    // a message for each of them.
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 500);
    // Every seventh file is enough to sample both groups; f1029.txt is the first sample beyond
    // 1,024.
    for (int i = 0; i < 1100; i += 7)
        EXPECT_EQ(scratch.read(numbered("f", i, ".txt")), numbered("", i, "\r\n")) << i;
    EXPECT_EQ(scratch.read("f1099.txt"), "1099\r\n");
    EXPECT_TRUE(no_replacement_left(scratch));
}

// Through the platform's own calls on either system: std::filesystem sets and
// reads the time.
TEST(InPlace, KeepDateKeepsTheModificationTime) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-date" : "without --keep-date");
        Scratch scratch;
        scratch.write("f.txt", "a\r\n");
        // Counted back 400 days from the file's own time and not given as a date, so the test
        // needs no conversion between clocks.
        auto old_time =
            std::filesystem::last_write_time(scratch.path("f.txt")) - std::chrono::hours(24 * 400);
        std::filesystem::last_write_time(scratch.path("f.txt"), old_time);
        std::vector<std::string> args = {"--in-place", "t=do", "-v", "f.txt"};
        if (keep) args.push_back("--keep-date");
        Result result = run_zet(args, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(scratch.read("f.txt"), "a\n");
        auto new_time = std::filesystem::last_write_time(scratch.path("f.txt"));
        if (keep) {
            // Exact equality, so a time that lost precision on its way through the program would
            // fail.
            EXPECT_TRUE(new_time == old_time);
        } else {
            // The new time should be about 400 days after the old one. Asking for more than 300
            // leaves ample room for clock differences and still rules out a kept time.
            EXPECT_TRUE(new_time > old_time + std::chrono::hours(24 * 300));
        }
    }
}

// A folder gets its own wording instead of the "not a regular file" message, and like the other
// skips it leaves the status at 0.
TEST(InPlace, AFolderIsSkipped) {
    Scratch scratch;
    std::filesystem::create_directory(scratch.path("folder"));
    Result result = run_zet({"--in-place", "t=do", "-v", "folder"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "zet:  \"folder\": a folder, skipped\n");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"folder"});
}

// An empty list is a success and not a usage error, so a script can pass on whatever names it
// found, even none.
TEST(InPlace, NoNamesIsNothingToDo) {
    Result result = run_zet({"--in-place", "t=do", "-v"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace zet::testing
