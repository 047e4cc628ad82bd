// Files under hostile conditions: permissions that bite (as an unprivileged
// user), FIFOs, inputs that shrink while they are read, standard descriptors
// that start closed, an output that is the input.

#include <gtest/gtest.h>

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
    // A copy of the binary in the scratch folder, since nobody may not reach the
    // build folder (a clone in a private temporary folder, say).
    return run_shell("cp \"$ZET\" .zet && chmod 755 .zet && ZET=$PWD/.zet "
                     "setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c '"
                     "zet() { (exec -a zet \"$ZET\" \"$@\"); }; " + command + "'",
                     {}, scratch.dir());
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
    EXPECT_EQ(result.err, "zet:  Can't read input file \"secret.txt\"\n");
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
    EXPECT_EQ(result.err, "zet:  Can't write to output file \"ro/new.txt\"\n");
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
    EXPECT_EQ(no_stdout.err, "zet:  Can't write to output file \"\"\n");

    Result no_stdout_named = run_shell("zet t=do -v i=in.txt >&-", {}, scratch.dir());
    EXPECT_EQ(no_stdout_named.status, 254);
    EXPECT_EQ(no_stdout_named.err, "zet:  Can't write to output file \"\"\n");

    Result no_stdin = run_shell("zet t=do -v o=new.txt <&-", {}, scratch.dir());
    EXPECT_EQ(no_stdin.status, 255);
    EXPECT_EQ(no_stdin.err, "zet:  Can't read input file \"unknown.bin\"\n");
    EXPECT_FALSE(scratch.exists("new.txt"));

    Result none = run_shell("zet t=do o=all.txt i=in.txt <&- >&- 2>&-", {}, scratch.dir());
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(visible(scratch.read("all.txt")), "a\\nb\\n");
    EXPECT_EQ(scratch.read("in.txt"), "a\r\nb\r\n");
}

// Reading what the run writes would grow the file until the disk is full.
TEST(HostileFiles, AnOutputThatIsTheInput) {
    ZET_POSIX_ONLY("appending redirections with bash");
    const std::string refused = "zet:  Output file \"\" cannot be same as input file\n";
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
    // The same device is no same regular file.
    EXPECT_EQ(run_shell("zet t=do -v < /dev/null > /dev/null").status, 0);
}

}  // namespace
}  // namespace zet::testing
