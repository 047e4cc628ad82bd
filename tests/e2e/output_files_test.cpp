// The output file: written into the folder as typed, refused when its name
// exists in any case, given the permissions of a named input; a reader of the
// standard streams that goes away; html_txt's footnote file in $TMPDIR.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

// Every file and link under the folder, as relative paths, sorted; folders
// only as the paths of what they hold.
std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory() || entry.is_symlink())
            found.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(found.begin(), found.end());
    return found;
}

// In a folder holding in.txt, MyDir/out.txt and the links mydir -> elsewhere
// and d/mydir -> elsewhere (so that any lookup without regard to case finds a
// link into another folder).
struct FolderCase {
    const char* name;
    std::string output;
    int status;
    std::string err;
    std::string written;  // the new file, or empty
};

TEST(OutputFolders, TakenAsTyped) {
    ZET_POSIX_ONLY("names that differ in case only, symbolic links");
    const std::string cannot_write = "Can't write to output file";
    const std::vector<FolderCase> cases = {
        {"an existing name in the folder typed", "o=MyDir/out.txt", 254,
         "zet:  Output file \"mydir/out.txt\" already exists\n", ""},
        {"a new name into the folder typed", "o=MyDir/new.txt", 0, "", "MyDir/new.txt"},
        {"the other spelling typed is the link", "o=mydir/new.txt", 0, "", "elsewhere/new.txt"},
        {"a folder missing as typed", "o=MYDIR/new.txt", 254,
         "zet:  " + cannot_write + " \"mydir/new.txt\"" + because(ENOENT, 0) + "\n", ""},
        {"a folder missing as typed, its lowercase a link", "o=d/MyDir/x.txt", 254,
         "zet:  " + cannot_write + " \"d/mydir/x.txt\"" + because(ENOENT, 0) + "\n", ""},
        {"a folder missing as typed, by position", "D/mydir/x.txt", 254,
         "zet:  " + cannot_write + " \"d/mydir/x.txt\"" + because(ENOENT, 0) + "\n", ""},
        {"the final name lowercased", "o=MyDir/NEW.TXT", 0, "", "MyDir/new.txt"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("in.txt", "a\r\n");
        fs::create_directories(scratch.path("MyDir"));
        fs::create_directories(scratch.path("elsewhere"));
        fs::create_directories(scratch.path("d/elsewhere"));
        scratch.write("MyDir/out.txt", "old");
        fs::create_directory_symlink("elsewhere", scratch.path("mydir"));
        fs::create_directory_symlink("elsewhere", scratch.path("d/mydir"));
        std::vector<std::string> before = files_under(scratch.dir());

        Result result = run_zet({"t=do", "-v", "in.txt", c.output}, {}, scratch.dir());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        std::vector<std::string> expected = before;
        if (!c.written.empty()) {
            expected.push_back(c.written);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(scratch.read(c.written), "a\n");
        }
        EXPECT_EQ(files_under(scratch.dir()), expected);
        EXPECT_EQ(scratch.read("MyDir/out.txt"), "old");
    }
}

// An entry of the output's folder whose name differs from the output's in case
// only, in any form. A folder of a few entries is read whole; in one of
// thousands, the spellings of a short name are looked up one by one: both ways
// find the same names.
TEST(OutputNames, ExistInAnyCaseWhateverTheFolderSize) {
    ZET_POSIX_ONLY("names that differ in case only, symbolic links");
    struct NameCase {
        const char* output;
        bool exists;
    };
    const std::vector<NameCase> cases = {
        {"data.txt", true},  {"DATA.TXT", true},  {"dAtA.tXt", true}, {"sub", true},
        {"Link", true},      {"x", true},         {"2024-01.log", true}, {"data.txt.new", false},
        {"dat.txt", false},  {"lnk", false},      {"y", false},       {"2024-01.lo", false},
        {"a-much-longer-name-than-the-others.txt", true},
        {"a-much-longer-name-than-the-other.txt", false},
    };
    for (int fillers : {0, 3000}) {
        SCOPED_TRACE(std::to_string(fillers) + " other files in the folder");
        Scratch scratch;
        scratch.write("in.txt", "a\r\n");
        fs::create_directory(scratch.path("out"));
        scratch.write("out/Data.Txt", "keep");
        fs::create_directory(scratch.path("out/SUB"));
        fs::create_symlink("missing", scratch.path("out/lINK"));
        scratch.write("out/X", "keep");
        scratch.write("out/2024-01.LOG", "keep");
        scratch.write("out/A-Much-Longer-Name-Than-The-Others.TXT", "keep");
        for (int i = 0; i < fillers; ++i) scratch.write("out/filler" + std::to_string(i), "");
        for (const NameCase& c : cases) {
            SCOPED_TRACE(c.output);
            Result result = run_zet({"t=do", "-v", "in.txt", "o=out/" + std::string(c.output)}, {},
                                    scratch.dir());
            EXPECT_EQ(result.status, c.exists ? 254 : 0) << result.err;
            if (c.exists) {
                EXPECT_NE(result.err.find("already exists"), std::string::npos) << result.err;
            }
        }
        EXPECT_EQ(scratch.read("out/Data.Txt"), "keep");
        EXPECT_EQ(scratch.read("out/X"), "keep");
    }
}

// A new output made from a named input takes its permission bits, less the
// umask and the set-id bits: a private file gives a private copy. From
// standard input it is a new file as any other.
TEST(OutputPermissions, FollowTheNamedInput) {
    ZET_POSIX_ONLY("permission bits and umask");
    struct ModeCase {
        const char* name;
        std::string command;
        int mode;
    };
    const std::vector<ModeCase> cases = {
        {"a private input", "umask 022; chmod 600 in.txt; zet t=do -v i=in.txt o=out.txt", 0600},
        {"the output named first", "umask 022; chmod 600 in.txt; zet t=do -v o=out.txt in.txt", 0600},
        {"group-readable, a stricter umask", "umask 027; chmod 664 in.txt; zet t=do -v in.txt out.txt", 0640},
        {"executable", "umask 022; chmod 755 in.txt; zet t=do -v in.txt out.txt", 0755},
        {"read-only", "umask 022; chmod 444 in.txt; zet t=do -v in.txt out.txt", 0444},
        {"set-id bits dropped", "umask 022; chmod 6755 in.txt; zet t=do -v in.txt out.txt", 0755},
        {"a later input decides", "umask 022; chmod 600 in.txt; cp -p in.txt open.txt; chmod 644 open.txt;"
                                  " zet t=do -v i=in.txt o=out.txt i=open.txt", 0644},
        {"standard input", "umask 022; chmod 600 in.txt; zet t=do -v o=out.txt < in.txt", 0644},
        {"standard input, a strict umask", "umask 077; zet t=do -v o=out.txt < in.txt", 0600},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("in.txt", "a\r\n");
        Result result = run_shell(c.command, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(scratch.read("out.txt"), "a\n");
        EXPECT_EQ(static_cast<int>(fs::status(scratch.path("out.txt")).permissions()), c.mode);
    }
}

// The script's descriptor 4 is a pipe without a reader: a FIFO opened for
// reading and writing, then for writing, then closed for reading.
const std::string broken_pipe_on_4 = "mkfifo p; exec 3<>p 4>p 3<&-; rm p\n";

TEST(StandardStreams, AReaderOfTheErrorsThatGoesAwayDecidesNothing) {
    ZET_POSIX_ONLY("a broken pipe, through bash");
    Scratch scratch;
    std::string text, converted;
    for (int i = 0; i < 50000; ++i) text += "line\n", converted += "line\r\n";
    scratch.write("in.txt", text);
    Result result = run_shell(broken_pipe_on_4 +
                                  "zet t=un i=in.txt o=out.txt 2>&4; echo $?\n"
                                  "zet t=un i=in.txt o=out.txt 2>&4; echo $?\n",
                              {}, scratch.dir());
    EXPECT_EQ(result.out, "0\n254\n") << "the report and the message went nowhere";
    EXPECT_TRUE(scratch.read("out.txt") == converted);
}

TEST(StandardStreams, AReaderOfTheOutputThatGoesAwayEndsTheRunBySignal) {
    ZET_POSIX_ONLY("a broken pipe, through bash");
    Scratch scratch;
    scratch.write("in.txt", "a\n");
    Result result = run_shell(broken_pipe_on_4 + "zet t=un -v i=in.txt o=given.up o=- >&4; echo $?\n",
                              {}, scratch.dir());
    EXPECT_EQ(result.out, "141\n");
    EXPECT_EQ(result.err, "") << "quietly";
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"in.txt"});

    // Started with SIGPIPE ignored, the run cannot end by it: a write failure.
    Result ignored = run_shell(broken_pipe_on_4 + "trap '' PIPE; zet t=un -v i=in.txt >&4; echo $?\n",
                               {}, scratch.dir());
    EXPECT_EQ(ignored.out, "254\n");
    EXPECT_EQ(ignored.err, "zet:  Can't write to standard output" + because(EPIPE, 0) + "\n");
}

// In a mount namespace of its own, /tmp read-only, and a tmpfs at w for
// TMPDIR: a page whose footnotes fit in memory needs no temporary file, one
// with more needs a writable TMPDIR and leaves nothing there.
TEST(FootnoteFile, NeedsNoWritableTmpUnlessTheListOutgrowsMemory) {
    ZET_POSIX_ONLY("mount namespaces");
    if (run_shell("unshare -m --propagation private true").status != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare -m)";
    Scratch scratch;
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "<a href=" + std::to_string(i) + ">";
    scratch.write("many.html", many);
    fs::create_directory(scratch.path("w"));
    const std::string none = "<p>No link</p>\n", few = "<p><a href=\"x.html\">x</a></p>\n";
    scratch.write("none.html", none);
    scratch.write("few.html", few);
    Result many_sum = run_shell("zet t=html_txt -v < many.html | cksum", {}, scratch.dir());
    ASSERT_EQ(many_sum.status, 0);
    std::string expected = run_zet({"t=html_txt", "-v"}, none).out + " status 0\n" +
                           run_zet({"t=html_txt", "-v"}, few).out + " status 0\n" + "many status 254\n" +
                           many_sum.out + "status 0\n";
    Result result = run_shell(
        "unshare -m --propagation private bash -c '\n"
        "  zet() { (exec -a zet \"$ZET\" \"$@\"); }\n"
        "  mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && mount -t tmpfs tmpfs w || exit 77\n"
        "  [ -w /tmp ] && exit 77\n"
        "  zet t=html_txt -v < none.html; echo \" status $?\"\n"
        "  zet t=html_txt -v < few.html; echo \" status $?\"\n"
        "  zet t=html_txt -v < many.html > /dev/null; echo \"many status $?\"\n"
        "  TMPDIR=$PWD/w zet t=html_txt -v < many.html | cksum; echo \"status ${PIPESTATUS[0]}\"\n"
        "  ls -A w\n"
        "'",
        {}, scratch.dir());
    if (result.status == 77) GTEST_SKIP() << "/tmp could not be made read-only: " << result.err;
    EXPECT_EQ(visible(result.out), visible(expected));
    EXPECT_EQ(result.err, "Can't write to temporary file" + because(EROFS, 0) + "\n");
}

}  // namespace
}  // namespace zet::testing
