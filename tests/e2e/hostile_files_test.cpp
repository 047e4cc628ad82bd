// Files under hostile conditions: permissions that bite (as an unprivileged
// user), FIFOs, inputs that shrink while they are read, standard descriptors
// that start closed, an output that is the input.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "e2e/harness.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

bool running_as_root() {
#ifdef _WIN32
    return false;  // the tests that ask are POSIX only
#else
    return ::geteuid() == 0;
#endif
}

// Runs the command as the user nobody when we are root, so permissions apply.
Result run_unprivileged(const std::string& command, const Scratch& scratch) {
    fs::permissions(scratch.dir(), fs::perms::all);
    if (!running_as_root()) return run_shell(command, {}, scratch.dir());
    return run_shell_as_nobody(command, scratch.dir());
}

bool can_drop_privileges() {
    return !running_as_root() || run_shell("command -v setpriv").status == 0;
}

TEST(HostileFiles, AnInputWithoutReadPermission) {
    ZET_POSIX_ONLY("read permission, setpriv");
    if (!can_drop_privileges()) GTEST_SKIP() << "setpriv is missing";
    Scratch scratch;
    scratch.write("secret.txt", "s\r\n");
    fs::permissions(scratch.path("secret.txt"), fs::perms::none);
    Result result = run_unprivileged("zet t=do -v secret.txt", scratch);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "zet:  Can't read input file \"secret.txt\"" + because(EACCES, 0) + "\n");
}

TEST(HostileFiles, AReadOnlyFolderGetsNoOutput) {
    ZET_POSIX_ONLY("folder permissions, setpriv");
    if (!can_drop_privileges()) GTEST_SKIP() << "setpriv is missing";
    Scratch scratch;
    fs::create_directory(scratch.path("ro"));
    scratch.write("in.txt", "a\r\n");
    fs::permissions(scratch.path("ro"), static_cast<fs::perms>(0555));
    fs::permissions(scratch.path("in.txt"), static_cast<fs::perms>(0644));
    Result result = run_unprivileged("zet t=do -v in.txt ro/new.txt", scratch);
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err, "zet:  Can't write to output file \"ro/new.txt\"" + because(EACCES, 0) + "\n");
    EXPECT_TRUE(fs::is_empty(scratch.path("ro")));
}

TEST(HostileFiles, SymlinkOutputsNeverFollowed) {
    ZET_POSIX_ONLY("symbolic links (libstdc++ makes none on Windows)");
    Scratch scratch;
    scratch.write("in.txt", "a\r\n");
    scratch.write("target.txt", "precious");
    fs::create_symlink("target.txt", scratch.path("to-existing"));
    fs::create_symlink("not-there.txt", scratch.path("to-missing"));
    for (const char* name : {"to-existing", "to-missing"}) {
        Result result = run_zet({"t=do", "-v", "in.txt", name}, {}, scratch.dir());
        EXPECT_EQ(result.status, 254) << name;
        EXPECT_EQ(result.err, "zet:  Output file \"" + std::string(name) + "\" already exists\n");
    }
    EXPECT_EQ(scratch.read("target.txt"), "precious");
    EXPECT_FALSE(scratch.exists("not-there.txt"));
}

TEST(HostileFiles, AFifoAsInput) {
    ZET_POSIX_ONLY("FIFOs");
    Scratch scratch;
    Result result = run_shell("mkfifo pipe && (printf 'one\\r\\ntwo\\r\\n' > pipe &) ; zet t=do -v pipe",
                              {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "one\ntwo\n");
}

TEST(HostileFiles, AnInputThatShrinksOrVanishesWhileRead) {
    ZET_POSIX_ONLY("truncate and rm beside a running zet, through bash");
    Scratch scratch;
    std::string text;
    for (int i = 0; i < 400000; ++i) text += "line\r\n";
    std::string expected;
    for (int i = 0; i < 400000; ++i) expected += "line\n";
    scratch.write("big.txt", text);
    Result result = run_shell("zet t=do -v big.txt & sleep 0.001; truncate -s 1000 big.txt; wait $!", {},
                              scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    // The run converts the bytes it read before the cut; when a read ended
    // just after a CR (short reads do that), the CR had no follower and stays.
    std::string_view converted = result.out;
    if (converted.ends_with('\r')) converted.remove_suffix(1);
    EXPECT_EQ(expected.compare(0, converted.size(), converted), 0) << "not a prefix";

    scratch.write("gone.txt", text);
    Result vanished = run_shell("zet t=do -v gone.txt & rm gone.txt; wait $!", {}, scratch.dir());
    EXPECT_TRUE(vanished.status == 0 || vanished.status == 255) << vanished.status;
    if (vanished.status == 0) {
        EXPECT_TRUE(vanished.out == expected);
    }
}


// A closed descriptor gets the null device, so the files of the run (the
// output, the input, the footnote list of html_txt) cannot take its place.
TEST(HostileFiles, StandardDescriptorsThatStartClosed) {
    ZET_POSIX_ONLY("closing descriptors with bash");
    Scratch scratch;
    scratch.write("in.txt", "a\r\nb\r\n");
    std::string page;  // big enough that the footnote list goes to its file
    for (int i = 0; i < 20000; ++i) page += "<p>See <a href=\"x.html\">this</a>.</p>\n";
    scratch.write("page.html", page);

    Result no_stderr = run_shell("zet o=out.txt i=in.txt t=dos_unix 2>&-", {}, scratch.dir());
    EXPECT_EQ(no_stderr.status, 0);
    EXPECT_EQ(visible(scratch.read("out.txt")), "a\\nb\\n") << "the report went into the output";

    Result no_stdout = run_shell("zet t=html_txt -v < page.html >&-", {}, scratch.dir());
    EXPECT_EQ(no_stdout.status, 254);
    EXPECT_EQ(no_stdout.err, "zet:  Can't write to standard output" + because(EBADF, 0) + "\n");

    Result no_stdout_named = run_shell("zet t=do -v i=in.txt >&-", {}, scratch.dir());
    EXPECT_EQ(no_stdout_named.status, 254);
    EXPECT_EQ(no_stdout_named.err, "zet:  Can't write to standard output" + because(EBADF, 0) + "\n");

    Result no_stdin = run_shell("zet t=do -v o=new.txt <&-", {}, scratch.dir());
    EXPECT_EQ(no_stdin.status, 255);
    EXPECT_EQ(no_stdin.err, "zet:  Can't read input file \"unknown.bin\"" + because(EBADF, 0) + "\n");
    EXPECT_FALSE(scratch.exists("new.txt"));

    // Named again, a closed descriptor fails as it does when read.
    for (const char* command : {"zet t=do -v i=/dev/stdin o=new.txt <&-", "zet t=do -v /dev/fd/0 <&-",
                                "zet t=do -v i=/dev/stdout >&-", "zet t=do -v i=/dev/stderr 2>&-"}) {
        SCOPED_TRACE(command);
        std::string name = std::string(command).substr(std::string(command).find("/dev/"));
        name = name.substr(0, name.find(' '));
        Result again = run_shell(command, {}, scratch.dir());
        EXPECT_EQ(again.status, 255);
        if (std::string(command).find("2>&-") == std::string::npos) {
            EXPECT_EQ(again.err,
                      "zet:  Can't read input file \"" + name + "\"" + because(EBADF, 0) + "\n");
        }
        EXPECT_FALSE(scratch.exists("new.txt"));
    }
    // An open one is read as ever, and so is the null device by its name.
    EXPECT_EQ(run_shell("printf 'p\\r\\n' | zet t=do -v i=/dev/stdin", {}, scratch.dir()).out, "p\n");
    Result null_named = run_shell("zet t=do -v i=/dev/null <&-", {}, scratch.dir());
    EXPECT_EQ(null_named.status, 0) << null_named.err;
    EXPECT_EQ(null_named.out, "");

    Result none = run_shell("zet t=do o=all.txt i=in.txt <&- >&- 2>&-", {}, scratch.dir());
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(visible(scratch.read("all.txt")), "a\\nb\\n");
    EXPECT_EQ(scratch.read("in.txt"), "a\r\nb\r\n");
}

// Reading what the run writes would grow the file until the disk is full.
TEST(HostileFiles, AnOutputThatIsTheInput) {
    ZET_POSIX_ONLY("appending redirections with bash");
    const std::string refused = "zet:  Standard output cannot be same as input file\n";
    for (const char* command : {"zet i=f.txt t=unix_dos -v >> f.txt", "zet t=unix_dos -v < f.txt >> f.txt",
                                "zet t=un -v F.TXT >> ./f.txt", "zet t=un i=f.txt 1<> f.txt"}) {
        SCOPED_TRACE(command);
        Scratch scratch;
        scratch.write("f.txt", "one\ntwo\n");
        Result result = run_shell(command, {}, scratch.dir());
        EXPECT_EQ(result.status, 250);
        EXPECT_EQ(result.err, refused);
        EXPECT_EQ(scratch.read("f.txt"), "one\ntwo\n");
    }
    // Standard error that is the input is refused without a word, which would
    // land in the input.
    for (const char* command : {"zet i=f.txt t=unix_dos 2>> f.txt", "zet t=unix_dos < f.txt 2>> f.txt",
                                "ln f.txt g.txt; zet i=f.txt t=unix_dos o=new.txt 2>> ./g.txt; s=$?; rm g.txt; exit $s",
                                "zet i=f.txt t=xyz 2>> f.txt"}) {
        SCOPED_TRACE(command);
        Scratch scratch;
        scratch.write("f.txt", "one\ntwo\n");
        Result result = run_shell(command, {}, scratch.dir());
        EXPECT_EQ(result.status, 250);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(scratch.names(), std::vector<std::string>{"f.txt"});
        EXPECT_EQ(scratch.read("f.txt"), "one\ntwo\n");
    }
    // The same device is no same regular file.
    EXPECT_EQ(run_shell("zet t=do -v < /dev/null > /dev/null").status, 0);
}

// A name goes into a message with its control bytes in octal, so that no
// name can send the terminal its commands; other bytes stay as they are.
TEST(HostileFiles, ControlBytesOfNamesInMessages) {
    ZET_POSIX_ONLY("control bytes in file names");
    Scratch scratch;
    scratch.write("in.txt", "a\r\n");
    scratch.write("x\033]0;t\007\177.txt", "b\r\n");
    struct Shown {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Shown> cases = {
        {"a missing input", {"t=do", "i=x\033]0;TITLE\007"}, 255,
         "zet:  Can't read input file \"x\\033]0;title\\007\"" + because(ENOENT, 0) + "\n"},
        {"the run report", {"t=do", "x\033]0;t\007\177.txt", "o=\t\xe9\n"}, 0,
         "  Input file: x\\033]0;t\\007\\177.txt\n  Output file: \\011\xe9\\012\n"
         "  Transformation: convert DOS text to UNIX text    \n"},
        {"an existing output", {"t=do", "in.txt", "o=X\033]0;T\007\177.TXT"}, 254,
         "zet:  Output file \"x\\033]0;t\\007\\177.txt\" already exists\n"},
        {"a third name", {"t=do", "-v", "in.txt", "new.txt", "\x1b[2J"}, 252,
         "zet:  Unknown option \"\\033[2j\"\n"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.name);
        Result result = run_zet(c.args, {}, scratch.dir());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(visible(result.err), visible(c.err));
        for (const char* name : {"new.txt", "\t\xe9\n"})
            if (scratch.exists(name)) fs::remove(scratch.path(name));
    }
    Result unknown = run_zet({"t=\x1b[2J"}, {}, scratch.dir());
    EXPECT_EQ(unknown.status, 251);
    EXPECT_EQ(visible(unknown.err.substr(0, unknown.err.find('\n') + 1)),
              visible("zet:  Unknown transformation \"\\033[2j\"\n"));
}

}  // namespace
}  // namespace zet::testing
