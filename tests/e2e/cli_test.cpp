// The command line: options, names, checks, messages and exit statuses.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "e2e/harness.h"
#include "support/table_names.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

// The full text that the program must print, byte for byte, since callers compare the whole of it.
// The cases below expect it on standard error after a bad or absent transformation (251, 250) and
// for -? (1), but on standard output with status 0 for --help. A new transformation or synonym in
// the program's help has to be added here as well.
std::string usage() {
    return "Use:  zet  [i=in_file] [o=out_file] [-verbose] t=transformation\n"
           "  where transformation is one of:\n"
           "    dos_unix   to convert DOS text to UNIX text\n"
           "    unix_dos   to convert UNIX text to DOS text\n"
           "    ibm_iso    to convert IBM code page 437 to ISO 8859 character set\n"
           "    iso_ibm    to convert ISO 8859 to IBM code page 437 character set\n"
           "    txt_html   to convert ISO 8859 text to HTML\n"
           "    html_txt [-xref]  to convert HTML to ISO 8859 text\n"
           "    fold [w=screen_width]  to convert lines to less than 'width' columns\n"
           "    encode     to convert any file into uuencode format\n"
           "    decode     to convert a uuencoded file back into original format\n"
           "    leading    to remove all leading spaces\n"
           "    trailing   to remove all trailing spaces\n"
           "    nulls      to remove all null characters\n"
           "    tabs [w=tabwidth]  to convert tabs to spaces\n"
           "    man        to remove man page backspace - overstrikes\n"
           "\n"
           "Synonyms:  {-v /v}  {t= /t}  {w= /w}  {i= /i}  {o= /o}  {-x /x}\n"
           "\n"
           "Alternate form:  zet in_file out_file t=transformation\n"
           " (first argument not recognized as a standard option is assumed to be in_file,\n"
           "  second argument not recognized is assumed to be out_file)\n";
}

// Ends in three blanks and no line break, because what follows depends on the run: a finished run
// adds " \n", while a transformation number past the table is followed directly by the usage text.
// An empty output stands for standard output and leaves nothing after "Output file: ".
std::string report(std::string_view input, std::string_view output, std::string_view description) {
    return "  Input file: " + std::string(input) + "\n  Output file: " + std::string(output) +
           "\n  Transformation: " + std::string(description) + "   ";
}

// A run in a scratch folder holding in.txt ("a\r\n") and old.txt ("keep").
struct Case {
    // Shown by SCOPED_TRACE, so a failed check names its row.
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // exact standard error
};

// Runs each case in a new folder, so a file made by one case cannot turn up as "already exists" in
// the next. Only the status and standard error are compared; a case that must also check standard
// output needs a test of its own.
void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("in.txt", "a\r\n");
        scratch.write("old.txt", "keep");
        // The empty second argument is the standard input. The run starts inside the scratch
        // folder, so the relative names in the cases refer to the files written above.
        Result result = run_zet(c.args, {}, scratch.dir());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(visible(result.err), visible(c.err));
        // Checked after every case, not only those that name old.txt as the output, so no failing
        // path may truncate it.
        EXPECT_EQ(scratch.read("old.txt"), "keep") << "an existing file was changed";
    }
}

TEST(CommandLine, UsageBannerAndMissingTransformation) {
    // In the rows that name in.txt the file exists, so 251 can come only from the transformation.
    // With two t options the later one counts, which is why "abc" is reported and not "xyz". After
    // a help option neither t=junk nor missing.txt may cause a message.
    check_cases({
        {"no arguments", {}, 251, usage()},
        {"names but no transformation", {"in.txt"}, 251, usage()},
        {"uu is no key and no number", {"t=uuencode", "in.txt"}, 251,
         "zet:  Unknown transformation \"uuencode\"\n" + usage()},
        {"number zero", {"t=0", "in.txt"}, 251, "zet:  Unknown transformation \"0\"\n" + usage()},
        {"the last value is named", {"t=xyz", "/tABC", "in.txt"}, 251,
         "zet:  Unknown transformation \"abc\"\n" + usage()},
        {"help", {"-?"}, 1, usage()},
        {"help stops before later arguments", {"/h", "t=junk", "missing.txt"}, 1, usage()},
        {"long help", {"-HELP"}, 1, usage()},
        {"plus help", {"+h"}, 1, usage()},
        {"slash question", {"/?"}, 1, usage()},
    });
}

// A value that reads as a number but has no row gives 250, unlike an unknown word or zero, which
// gives 251. The report comes out first, and -v removes the report but not the usage text.
TEST(CommandLine, TransformationOutOfRangeAfterTheReport) {
    // Taken from the table, so that a new row does not turn this number into a valid one.
    std::string past = "t=" + std::to_string(first_number_past_the_table());
    // The -20 row is a fixed number: as the sign is dropped, it holds only while the table has
    // fewer than 20 rows. 32768 wraps to -32768 in sixteen bits, and dropping that sign would need
    // 32768, which does not fit, so the value stays negative and out of range.
    check_cases({
        {"one past the table", {past, "in.txt"}, 250,
         report("in.txt", "", "invalid transform") + usage()},
        {"quiet one past the table", {past, "-v", "in.txt"}, 250, usage()},
        {"negative out of range", {"t=-20", "-v", "in.txt"}, 250, usage()},
        {"-32768 stays negative", {"t=32768", "-v", "in.txt"}, 250, usage()},
    });
}

TEST(CommandLine, NumbersWrapAtSixteenBitsAndLoseTheirSign) {
    // Each spelling must end up as transformation 1. 65537 is 65536 + 1 and wraps to 1; -65537
    // wraps to -1 and then loses its sign. A blank and a plus before the digits are accepted, and
    // DOGS passes for dos_unix because its first letters are enough.
    for (const char* arg : {"t=1", "t=-1", "t=65537", "t=-65537", "t= +1", "/t1", "T=DOGS", "t=do"}) {
        Result result = run_zet({arg, "-v"}, "a\r\n");
        EXPECT_EQ(result.status, 0) << arg;
        EXPECT_EQ(result.out, "a\n") << arg;
    }
    // A second number shows that the sign is really dropped: -2 acts as 2, which adds the carriage
    // return, and not as some default.
    Result unix_dos = run_zet({"t=-2", "-v"}, "a\n");
    EXPECT_EQ(unix_dos.out, "a\r\n");
}

TEST(CommandLine, WidthErrors) {
    // Unlike the transformation errors, this message comes without the usage text.
    std::string zero = "zet:  Width cannot be zero!\n";
    // "abc" has no digits and counts as 0, and 65536 wraps to 0 in sixteen bits. The last row
    // fixes the order of checks: the transformation alone would give 250, but the width is refused
    // while the arguments are still being read, so 253 wins.
    check_cases({
        {"zero", {"w=0", "t=do", "in.txt"}, 253, zero},
        {"not a number", {"w=abc"}, 253, zero},
        {"wraps to zero", {"/w65536"}, 253, zero},
        {"checked when read, before the transformation",
         {"t=" + std::to_string(first_number_past_the_table()), "w=0"}, 253, zero},
    });
}

// Each message about a file that cannot be opened, read or created ends with
// the system's reason; the statuses stay.
TEST(CommandLine, FileErrors) {
    // because() gets the errno value for POSIX and the error code for Windows. Tests in this file
    // that run on POSIX only pass 0 as the second.
    const std::string no_such_file = because(ENOENT, 2);   // ERROR_FILE_NOT_FOUND
    const std::string no_such_path = because(ENOENT, 3);   // ERROR_PATH_NOT_FOUND
    const std::string a_folder = because(EISDIR, 5);       // ERROR_ACCESS_DENIED
    // Status 255 is for the input, 254 for the output and 252 for an argument that fits nowhere.
    // When input and output are the same existing file, "already exists" comes before the
    // same-file check, which would give 250. The -Q row has no transformation either, yet gives
    // 252: the bad option is met before the missing transformation is noticed.
    check_cases({
        {"missing input", {"t=do", "i=missing.txt"}, 255,
         "zet:  Can't read input file \"missing.txt\"" + no_such_file + "\n"},
        {"missing positional input", {"missing.txt", "t=do"}, 255,
         "zet:  Can't read input file \"missing.txt\"" + no_such_file + "\n"},
        {"directory as input", {"t=do", "i=."}, 255,
         "zet:  Can't read input file \".\"" + a_folder + "\n"},
        {"existing output", {"t=do", "in.txt", "old.txt"}, 254,
         "zet:  Output file \"old.txt\" already exists\n"},
        {"input equals existing output", {"i=old.txt", "o=old.txt", "t=do"}, 254,
         "zet:  Output file \"old.txt\" already exists\n"},
        {"existing output in other case", {"t=do", "in.txt", "o=OLD.TXT"}, 254,
         "zet:  Output file \"old.txt\" already exists\n"},
        {"directory as output", {"t=do", "in.txt", "o=."}, 254,
         "zet:  Output file \".\" already exists\n"},
        {"output in a missing folder", {"t=do", "in.txt", "o=nowhere/x.txt"}, 254,
         "zet:  Can't write to output file \"nowhere/x.txt\"" + no_such_path + "\n"},
        {"a third name", {"in.txt", "new.txt", "more.txt", "t=do"}, 252,
         "zet:  Unknown option \"more.txt\"\n"},
        {"unknown option is shown lowercased", {"in.txt", "new.txt", "-Q"}, 252,
         "zet:  Unknown option \"-q\"\n"},
    });
}

// Standard error is a pipe here: the report and its final blank, no spinner
// (the ticks on a terminal are checked in terminal_posix.cpp).
TEST(CommandLine, ReportAndFinalBlankWithoutTicksOnAPipe) {
    // With no names the input is reported as "unknown.bin" and the output name is left empty.
    Result result = run_zet({"t=dos_unix"}, "a\r\nb\r\nc\r\nd\r\ne\r\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "a\nb\nc\nd\ne\n");
    EXPECT_EQ(visible(result.err),
              visible(report("unknown.bin", "", "convert DOS text to UNIX text") + " \n"));

    Scratch scratch;
    scratch.write("in.txt", "x\n");
    // The same report with both files named, one by the key form and one by the switch form, where
    // the name follows /o directly.
    Result named = run_zet({"i=in.txt", "/oout.txt", "t=un"}, {}, scratch.dir());
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(visible(named.err),
              visible(report("in.txt", "out.txt", "convert UNIX text to DOS text") + " \n"));
    EXPECT_EQ(scratch.read("out.txt"), "x\r\n");
}

TEST(CommandLine, VerboseOffByAnySpelling) {
    // Only the letter after the dash or slash counts, in either case, so "/Vxyz" works too. A
    // quiet run that succeeds leaves standard error completely empty.
    for (const char* arg : {"-v", "/v", "-verbose", "-VERBOSE", "/Vxyz"}) {
        Result result = run_zet({"t=do", arg}, "a\r\n");
        EXPECT_EQ(result.err, "") << arg;
        EXPECT_EQ(result.out, "a\n") << arg;
    }
}

TEST(CommandLine, BannerNamesVersionAndBuildTime) {
    Result result = run_zet({"~n"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    std::size_t line_end = result.err.find('\n');
    // Must stop the test here: npos + 1 is 0, so the substr below would take the whole text
    // instead of the second line.
    ASSERT_NE(line_end, std::string::npos);
    // rfind with position 0 tests for a prefix, so the first line may go on after the version.
    EXPECT_EQ(result.err.rfind("zet V1.1", 0), 0u);
    // "hh:mm:ss Mmm dd yyyy": d stands for a digit, M for a capital, m for a small letter.
    std::string time_and_date = result.err.substr(line_end + 1);
    // The colons, blanks and line break stand for themselves. The day takes two digits, so the 7th
    // has to appear as "07"; a blank in place of the zero fails.
    std::string_view shape = "dd:dd:dd Mmm dd dddd\n";
    // An assertion and not an expectation, since the loop indexes time_and_date by the length of
    // shape.
    ASSERT_EQ(time_and_date.size(), shape.size()) << visible(result.err);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char ch = time_and_date[i];
        // The casts are needed because the <cctype> functions are undefined for negative values,
        // which a plain char can hold.
        bool fits = shape[i] == 'd'   ? std::isdigit(static_cast<unsigned char>(ch))
                    : shape[i] == 'M' ? std::isupper(static_cast<unsigned char>(ch))
                    : shape[i] == 'm' ? std::islower(static_cast<unsigned char>(ch))
                                      : ch == shape[i];
        EXPECT_TRUE(fits) << "at " << i << " in " << visible(time_and_date);
    }
}

TEST(UnixConventions, HelpAndVersionOnStandardOutput) {
    for (const char* arg : {"--help", "--HELP", "--Help"}) {
        // missing.txt comes after the help option and must not be looked for, or the status would
        // be 255.
        Result result = run_zet({"t=do", arg, "missing.txt"});
        EXPECT_EQ(result.status, 0) << arg;
        EXPECT_EQ(result.out, usage()) << arg;
        EXPECT_EQ(result.err, "") << arg;
    }
    Result version = run_zet({"--VERSION"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // The text equals the "~n" banner and only the stream and the status differ. Two separate runs
    // are compared, so a clock read at run time instead of a fixed time could make this fail.
    EXPECT_EQ(version.out, run_zet({"~n"}).err);
    // Anything longer stays a name, as before.
    EXPECT_EQ(run_zet({"t=do", "--helpme"}).err,
              "zet:  Can't read input file \"--helpme\"" + because(ENOENT, 2) + "\n");
}

// A run in a scratch folder holding in.txt: what it wrote on standard output and
// into out.txt, and its report.
struct Naming {
    const char* name;
    std::vector<std::string> args;
    std::string out;       // standard output
    std::string out_file;  // out.txt, or "none"
    // The names the report must show. report_output also tells the loop below which file to read
    // back; empty means standard output.
    std::string report_input, report_output;
};

TEST(UnixConventions, ADashIsTheStandardStream) {
    // "/i-" after i=in.txt shows that a later dash replaces an earlier input. In the last row "-v"
    // is a file to read and "-x" a file to make, so the report must still appear: a "-v" taken as
    // an option would silence it.
    std::vector<Naming> cases = {
        {"first name", {"-", "out.txt"}, "", "stdin\n", "unknown.bin", "out.txt"},
        {"i=-", {"i=-", "o=out.txt"}, "", "stdin\n", "unknown.bin", "out.txt"},
        {"/i- after a file", {"i=in.txt", "/i-", "out.txt"}, "", "stdin\n", "unknown.bin", "out.txt"},
        {"second name", {"in.txt", "-"}, "file\n", "none", "in.txt", ""},
        {"o=-", {"o=-", "i=in.txt"}, "file\n", "none", "in.txt", ""},
        {"both", {"-", "-"}, "stdin\n", "none", "unknown.bin", ""},
        {"after --", {"--", "-", "out.txt"}, "", "stdin\n", "unknown.bin", "out.txt"},
        {"-- then names that look like options", {"--", "-v", "-x"}, "", "dash v\n", "-v", "-x"},
    };
    for (const Naming& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("in.txt", "file\r\n");
        scratch.write("-v", "dash v\r\n");
        // The transformation goes first, because after a "--" in the case's own arguments it would
        // be taken for a name.
        std::vector<std::string> args = {"t=do"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Every run gets standard input, even those that should read in.txt. The two texts differ,
        // so "stdin" or "file" in the result tells which source was really read.
        Result result = run_zet(args, "stdin\r\n", scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        // For the "--" row with "-v" the file read here is "-x", not out.txt. Where the output is
        // standard output, the folder is not searched.
        std::string written = c.report_output.empty() ? "none" : scratch.read(c.report_output);
        EXPECT_EQ(written, c.out_file);
        EXPECT_EQ(visible(result.err),
                  visible(report(c.report_input, c.report_output, "convert DOS text to UNIX text") +
                          " \n"));
    }
}

TEST(UnixConventions, DashesAndTheThirdName) {
    // Dashes and names after "--" use up the same two places, input and then output, so a third is
    // an unknown option in either form. Only the first "--" is special; after it, "--help" and
    // another "--" are looked up as files and give 255.
    check_cases({
        {"a third name after two dashes", {"t=do", "-", "-", "-"}, 252,
         "zet:  Unknown option \"-\"\n"},
        {"a third name after --", {"t=do", "--", "in.txt", "new.txt", "third"}, 252,
         "zet:  Unknown option \"third\"\n"},
        {"--help after -- is a name", {"t=do", "--", "--help"}, 255,
         "zet:  Can't read input file \"--help\"" + because(ENOENT, 2) + "\n"},
        {"a second -- is a name", {"t=do", "--", "--"}, 255,
         "zet:  Can't read input file \"--\"" + because(ENOENT, 2) + "\n"},
    });
}

TEST(UnixConventions, AnAbsolutePathAfterTwoDashes) {
    Scratch scratch;
    scratch.write("x.txt", "x\r\n");
    // On POSIX this path starts with "/", which could also start an option; after "--" it has to
    // be a name whatever folders exist.
    std::string path = scratch.path("x.txt").string();
    Result result = run_zet({"t=do", "-v", "--", path, "out.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scratch.read("out.txt"), "x\n");
}

// An argument that starts with "/" is a name when the folder up to its second
// "/" (all of it, without one) exists as typed; otherwise it is an option as
// on DOS. "@" stands for the scratch folder, an absolute path (lowercased in
// the messages, as every name is).
TEST(Names, AnAbsolutePathIsANameWhereItsFirstFolderExists) {
    ZET_POSIX_ONLY("absolute paths start with a drive on Windows, where / stays a switch");
    struct Absolute {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;  // standard output
        std::string err;  // exact standard error
    };
    // The rows rely on the machine's root folder: /usr must exist, and names such as /v, /u, /h,
    // /i and /TMP must not. "/i@/in.txt" becomes "/i/..." whose first folder "/i" is missing, so
    // it is the option i with an absolute path. "/t2" puts a carriage return before the line feed
    // of "a\r\n" and gives "a\r\r\n". With /u the byte e1, the German sharp s, comes out as UTF-8.
    const std::vector<Absolute> cases = {
        {"an input under an existing folder", {"t=do", "-v", "@/in.txt"}, 0, "a\n", ""},
        {"an input and a new output", {"t=do", "-v", "@/in.txt", "@/new.txt"}, 0, "", ""},
        {"a missing file under an existing folder", {"t=do", "-v", "@/none.txt"}, 255, "",
         "zet:  Can't read input file \"@/none.txt\"" + because(ENOENT, 0) + "\n"},
        {"a folder without a second slash", {"t=do", "-v", "/usr"}, 255, "",
         "zet:  Can't read input file \"/usr\"" + because(EISDIR, 0) + "\n"},
        {"/v stays an option", {"t=do", "/v", "@/in.txt"}, 0, "a\n", ""},
        {"/u stays an option", {"t=ibm_iso", "/u", "-v", "@/sharp.txt"}, 0, "\xc3\x9f", ""},
        {"/t with a number", {"/t2", "-v", "@/in.txt"}, 0, "a\r\r\n", ""},
        {"/w stays an option", {"t=do", "/w0"}, 253, "", "zet:  Width cannot be zero!\n"},
        {"/h stays an option", {"/h", "@/in.txt"}, 1, "", usage()},
        {"/i with a relative name", {"t=do", "-v", "/iin.txt"}, 0, "a\n", ""},
        {"/i with an absolute path", {"t=do", "-v", "/i@/in.txt"}, 0, "a\n", ""},
        {"a folder in another case is no folder", {"t=do", "-v", "/TMP"}, 251, "",
         "zet:  Unknown transformation \"mp\"\n" + usage()},
    };
    for (const Absolute& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("in.txt", "a\r\n");
        scratch.write("sharp.txt", "\xe1");  // code page 437
        std::string folder = scratch.dir().string();
        std::string lowered = folder;
        // Lowers ASCII letters only: 'A' is 65 and becomes 97.
        for (char& ch : lowered) ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
        auto placed = [](std::string text, const std::string& path) {
            // Each search starts again at the front, so path itself must not contain "@", or the
            // loop would never end.
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(placed(arg, folder));
        Result result = run_zet(args, {}, scratch.dir());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(visible(result.out), visible(c.out));
        // Arguments get the folder as it is, but the expected messages get the lowered one,
        // because messages show names in lowercase.
        EXPECT_EQ(visible(result.err), visible(placed(c.err, lowered)));
        // The only row with an output file; its empty standard output alone would not prove that
        // the text was written.
        if (c.args.back() == "@/new.txt") {
            EXPECT_EQ(scratch.read("new.txt"), "a\n");
        }
    }
}

TEST(Names, ResolvedWithoutRegardToCase) {
    Scratch scratch;
    scratch.write("README.TXT", "r\r\n");
    fs::create_directory(scratch.path("Sub"));
    scratch.write("Sub/Data.Txt", "d\r\n");
    Result upper = run_zet({"T=DOS_UNIX", "I=README.TXT"}, {}, scratch.dir());
    EXPECT_EQ(upper.status, 0);
    EXPECT_EQ(upper.out, "r\n");
    EXPECT_NE(upper.err.find("  Input file: readme.txt\n"), std::string::npos) << upper.err;

    // The output's folder is the one typed (output_files_test.cpp).
    Result nested = run_zet({"t=do", "-v", "sub/data.txt", "Sub/OUT.TXT"}, {}, scratch.dir());
    EXPECT_EQ(nested.status, 0) << nested.err;
    EXPECT_EQ(scratch.read("Sub/out.txt"), "d\n") << "new output takes the lowercased name";
}

TEST(Names, FirstMatchInByteOrderWins) {
    ZET_POSIX_ONLY("names differing in case only are one file on Windows");
    Scratch scratch;
    scratch.write("a.TXT", "lower a\r\n");
    scratch.write("A.txt", "upper A\r\n");
    Result result = run_zet({"t=do", "-v", "i=A.TXT"}, {}, scratch.dir());
    // Neither file is spelled as typed and there is no "a.txt", so order decides: 'A' is 65 and
    // 'a' is 97.
    EXPECT_EQ(result.out, "upper A\n");  // "A.txt" < "a.TXT"
}

// A file named exactly as typed is read; the report still shows the
// lowercased name, and other names still resolve without regard to case.
TEST(Names, AnInputNamedExactlyAsTypedIsRead) {
    ZET_POSIX_ONLY("names differing in case only are one file on Windows");
    Scratch scratch;
    scratch.write("Foo.txt", "upper\r\n");
    scratch.write("foo.txt", "lower\r\n");
    scratch.write("Bar.txt", "bar\r\n");
    struct Typed {
        std::vector<std::string> args;
        std::string out;
    };
    // The rows show the order in which names are tried. Foo.txt matches as typed. FOO.TXT does
    // not, and gets foo.txt, its lowercased form, although "Foo.txt" comes first in byte order.
    // BAR.txt matches in neither way and is found by the search without regard to case.
    for (const Typed& typed : std::vector<Typed>{{{"i=Foo.txt"}, "upper\n"},
                                                 {{"Foo.txt"}, "upper\n"},
                                                 {{"/iFoo.txt"}, "upper\n"},
                                                 {{"i=foo.txt"}, "lower\n"},
                                                 {{"i=FOO.TXT"}, "lower\n"},
                                                 {{"i=BAR.txt"}, "bar\n"}}) {
        std::vector<std::string> args = typed.args;
        args.push_back("t=do");
        Result result = run_zet(args, {}, scratch.dir());
        EXPECT_EQ(result.out, typed.out) << typed.args[0];
        EXPECT_EQ(result.status, 0) << typed.args[0];
        std::string lowered = typed.args[0] == "i=BAR.txt" ? "bar.txt" : "foo.txt";
        EXPECT_EQ(result.err.rfind("  Input file: " + lowered + "\n", 0), 0u) << result.err;
    }
    Result encoded = run_zet({"t=encode", "-v", "i=Foo.txt"}, {}, scratch.dir());
    // The begin line of the encoded text carries the lowercased name too, although the data came
    // from Foo.txt.
    EXPECT_EQ(encoded.out.rfind("begin 644 foo.txt\r\n", 0), 0u) << visible(encoded.out);
    EXPECT_EQ(run_zet({"t=do", "-v", "i=Foo.txt", "o=New.txt"}, {}, scratch.dir()).status, 0);
    EXPECT_EQ(scratch.read("new.txt"), "upper\n") << "a new output takes the lowercased name";
}

TEST(Names, SwitchFormTakesTheNameRightAfterTheKey) {
    Scratch scratch;
    scratch.write("file.txt", "f\r\n");
    // The switch form does not skip an equals sign: "/i=file.txt" means the file "=file.txt". The
    // two files hold different letters, so reading the wrong one shows.
    scratch.write("=file.txt", "g\r\n");
    EXPECT_EQ(run_zet({"t=do", "-v", "/ifile.txt"}, {}, scratch.dir()).out, "f\n");
    EXPECT_EQ(run_zet({"t=do", "-v", "/i=file.txt"}, {}, scratch.dir()).out, "g\n");
}

TEST(Names, ALaterInputReplacesTheEarlier) {
    Scratch scratch;
    scratch.write("one.txt", "1\r\n");
    scratch.write("two.txt", "2\r\n");
    // Both files exist, so the earlier one is dropped without an error and its text is not joined
    // to the later one.
    EXPECT_EQ(run_zet({"i=one.txt", "i=two.txt", "t=do", "-v"}, {}, scratch.dir()).out, "2\n");
}

TEST(Names, LongNamesAreAccepted) {
    Scratch scratch;
    // With ".out" the longer name has 204 characters, still under the usual limit of 255 for one
    // name.
    std::string name(200, 'n');
    scratch.write(name, "long\r\n");
    Result result = run_zet({"t=do", "-v", name, name + ".out"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scratch.read(name + ".out"), "long\n");
}

// Standard input has no name to be the same as; a named input that is the
// output file under another name is refused all the same.
TEST(Safety, TheSameFileCheck) {
    Scratch scratch;
    scratch.write("x.txt", "a\r\n");
    // The output has the very name under which reports show standard input; comparing those names
    // as text would wrongly refuse this run.
    Result unnamed = run_zet({"o=unknown.bin", "t=do", "-v"}, "a\r\n", scratch.dir());
    EXPECT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_EQ(scratch.read("unknown.bin"), "a\n");

    // "new.txt" and "./new.txt" differ as text but mean one file, and it did not exist before. The
    // status must be 250, not 255 for a missing input, and nothing may be left in the folder.
    Result aliased = run_zet({"o=new.txt", "i=./new.txt", "t=do", "-v"}, {}, scratch.dir());
    EXPECT_EQ(aliased.status, 250);
    EXPECT_EQ(aliased.err, "zet:  Output file \"new.txt\" cannot be same as input file\n");
    EXPECT_FALSE(scratch.exists("new.txt"));
}

TEST(Safety, ExistingNamesInAnyFormAreNeverTouched) {
    ZET_POSIX_ONLY("symbolic links (libstdc++ makes none on Windows)");
    Scratch scratch;
    scratch.write("in.txt", "a\r\n");
    scratch.write("locked.txt", "secret");
    fs::permissions(scratch.path("locked.txt"), fs::perms::none);
    // The target does not exist, so an output opened through this link would create it; the check
    // after the loop looks for that.
    fs::create_symlink("missing-target", scratch.path("dangling"));
    // Leads to the input itself, so writing through it would destroy what is being read.
    fs::create_symlink("in.txt", scratch.path("link"));
    fs::create_directory(scratch.path("folder"));
    for (const char* name : {"locked.txt", "dangling", "link", "folder", "FOLDER"}) {
        Result result = run_zet({"t=do", "-v", "in.txt", name}, {}, scratch.dir());
        EXPECT_EQ(result.status, 254) << name;
        EXPECT_NE(result.err.find("already exists"), std::string::npos) << name;
    }
    EXPECT_FALSE(scratch.exists("missing-target"));
    EXPECT_EQ(scratch.read("in.txt"), "a\r\n");
    // Gives the owner access again, without which the file could not be read back.
    fs::permissions(scratch.path("locked.txt"), static_cast<fs::perms>(0600));
    EXPECT_EQ(scratch.read("locked.txt"), "secret");
}

TEST(Safety, NewOutputGetsTheUsualMode) {
    ZET_POSIX_ONLY("permission bits and umask");
    Scratch scratch;
    // The umask has to be set in the process that starts zet, hence the shell. New files normally
    // ask for 0666, and 0666 without the bits of 022 is 0644. An output that kept a private mode
    // such as 0600 from a temporary file would fail here.
    Result result = run_shell("umask 022; zet t=do -v o=new.txt", "a\r\n", scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(static_cast<int>(fs::status(scratch.path("new.txt")).permissions()), 0644);
}

TEST(Failures, AFullDiskIsNoSuccess) {
    ZET_POSIX_ONLY("/dev/full and bash redirections");
    // Every write to /dev/full fails with ENOSPC. A pipeline's status is that of its last command,
    // here zet.
    Result quiet = run_shell("head -c 300000 /dev/zero | zet t=un -v > /dev/full");
    EXPECT_EQ(quiet.status, 254);
    EXPECT_EQ(quiet.err, "zet:  Can't write to standard output" + because(ENOSPC, 0) + "\n");

    // Two bytes can wait in a buffer until the end of the run, so a failure at the last flush must
    // be noticed as well. The report's final blank then comes before the message.
    Result verbose = run_shell("printf 'a\\n' | zet t=un > /dev/full");
    EXPECT_EQ(verbose.status, 254);
    EXPECT_EQ(visible(verbose.err),
              visible(report("unknown.bin", "", "convert UNIX text to DOS text") +
                      " \nzet:  Can't write to standard output" + because(ENOSPC, 0) + "\n"));
}

TEST(Failures, AReadErrorIsNoEndOfInput) {
    ZET_POSIX_ONLY("a folder as standard input, through bash");
    // The shell can open a folder for reading, but read() on it fails with EISDIR. Taken for the
    // end of input, this would look like an empty file and end with 0.
    Result result = run_shell("zet t=do -v < /");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "zet:  Can't read input file \"unknown.bin\"" + because(EISDIR, 0) + "\n");
}

TEST(Failures, ABrokenPipeEndsTheRunBySignal) {
    ZET_POSIX_ONLY("SIGPIPE, in a bash pipeline");
    // PIPESTATUS[2] is the third command, zet. The last head leaves after one byte, and five
    // million bytes are far more than a pipe holds, so zet is still writing when its reader is
    // gone.
    Result result = run_shell("head -c 5000000 /dev/zero | tr '\\0' a | zet t=un -v | head -c 1 >/dev/null;"
                              " echo ${PIPESTATUS[2]}");
    // A shell reports death by a signal as 128 plus its number, and SIGPIPE is 13.
    EXPECT_EQ(result.out, "141\n");
}

}  // namespace
}  // namespace zet::testing
