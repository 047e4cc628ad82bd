// Files under hostile conditions: permissions that bite (as an unprivileged
// user), FIFOs, inputs that shrink while they are read.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command as the user nobody when we are root, so permissions apply.
Result run_unprivileged(const std::string& command, const Scratch& scratch) {
    ::chmod(scratch.dir().c_str(), 0777);
    if (::geteuid() != 0) return run_shell(command, {}, scratch.dir());
    return run_shell("setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c '"
                     "zet() { (exec -a zet \"$ZET\" \"$@\"); }; " + command + "'",
                     {}, scratch.dir());
}

bool can_drop_privileges() {
    return ::geteuid() != 0 || run_shell("command -v setpriv").status == 0;
}

TEST(HostileFiles, AnInputWithoutReadPermission) {
    if (!can_drop_privileges()) GTEST_SKIP() << "setpriv is missing";
    Scratch scratch;
    scratch.write("secret.txt", "s\r\n");
    ::chmod(scratch.path("secret.txt").c_str(), 0);
    Result result = run_unprivileged("zet t=do -v secret.txt", scratch);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "zet:  Can't read input file \"secret.txt\"\n");
}

TEST(HostileFiles, AReadOnlyFolderGetsNoOutput) {
    if (!can_drop_privileges()) GTEST_SKIP() << "setpriv is missing";
    Scratch scratch;
    fs::create_directory(scratch.path("ro"));
    scratch.write("in.txt", "a\r\n");
    ::chmod(scratch.path("ro").c_str(), 0555);
    ::chmod(scratch.path("in.txt").c_str(), 0644);
    Result result = run_unprivileged("zet t=do -v in.txt ro/new.txt", scratch);
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err, "zet:  Can't write to output file \"ro/new.txt\"\n");
    EXPECT_TRUE(fs::is_empty(scratch.path("ro")));
}

TEST(HostileFiles, SymlinkOutputsNeverFollowed) {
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
    Scratch scratch;
    ASSERT_EQ(::mkfifo(scratch.path("pipe").c_str(), 0600), 0);
    Result result = run_shell("(printf 'one\\r\\ntwo\\r\\n' > pipe &) ; zet t=do -v pipe", {},
                              scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "one\ntwo\n");
}

TEST(HostileFiles, AnInputThatShrinksOrVanishesWhileRead) {
    Scratch scratch;
    std::string text;
    for (int i = 0; i < 400000; ++i) text += "line\r\n";
    std::string expected;
    for (int i = 0; i < 400000; ++i) expected += "line\n";
    scratch.write("big.txt", text);
    Result result = run_shell("zet t=do -v big.txt & sleep 0.001; truncate -s 1000 big.txt; wait $!", {},
                              scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(expected.compare(0, result.out.size(), result.out), 0) << "not a prefix";

    scratch.write("gone.txt", text);
    Result vanished = run_shell("zet t=do -v gone.txt & rm gone.txt; wait $!", {}, scratch.dir());
    EXPECT_TRUE(vanished.status == 0 || vanished.status == 255) << vanished.status;
    if (vanished.status == 0) {
        EXPECT_TRUE(vanished.out == expected);
    }
}

}  // namespace
}  // namespace zet::testing
