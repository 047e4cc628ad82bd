// --in-place on POSIX: what a replaced file keeps (mode, owner, group, with
// --keep-date its times), links, special files, and failures of every kind
// (a full disk, a file size limit, signals, permissions) that must leave each
// original as it was and no replacement behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

// Goes through lstat, so a symbolic link is described itself and not the file it points to. When
// the call fails, the test is marked as failed but continues with a zeroed struct. The tests take
// one snapshot before a run and one after, and a changed st_ino tells them that a new file took
// the name.
struct stat stat_of(const Scratch& scratch, std::string_view name) {
    struct stat info {};
    EXPECT_EQ(::lstat(scratch.path(name).c_str(), &info), 0) << name;
    return info;
}

// Names a run may leave in a folder that only the test itself put there.
bool no_replacement_in(const fs::path& folder) {
    // The iterator does not descend into subfolders, so a test has to pass the folder in which the
    // replacement is made: "real" or "ro", for instance, and not the scratch folder above it. The
    // match is at the start of the name, so "a.zet" does not count.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".zet", 0) == 0) return false;
    return true;
}

// The access time (first entry) is set 100 seconds before the modification time (second entry), so
// that a mix-up of the two shows. A link's own times are set, not its target's. The ASSERT leaves
// this helper alone; the calling test goes on.
void set_times(const Scratch& scratch, std::string_view name, long seconds, long nanoseconds) {
    struct timespec times[2] = {{seconds - 100, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, scratch.path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

bool running_as_root() { return ::geteuid() == 0; }

// Runs the command as the user nobody (root: through setpriv), so that
// permissions and ownership apply; false when that cannot be done.
bool run_as_nobody(const std::string& command, const Scratch& scratch, Result& result) {
    // Another user can make and rename files in the scratch folder only once its permissions allow
    // it, so this comes before the command.
    fs::permissions(scratch.dir(), fs::perms::all);
    // Leaves result untouched when it returns false, so a caller has to look at the return value
    // first.
    if (!running_as_root() || run_shell("command -v setpriv").status != 0) return false;
    result = run_shell_as_nobody(command, scratch.dir());
    return true;
}

// One fresh folder for each mode. Mode 0444 gives nobody write permission, and the file is still
// replaced: giving a name to a new file needs write permission on the folder, not on the old file.
TEST(InPlacePosix, KeepsModeOwnerAndGroup) {
    // Set-id bits included: they stay only because owner and group stay.
    const std::vector<mode_t> modes = {0600, 0640, 0755, 0444, 04755, 02750, 06711};
    // Root can give files away, so it uses ids that differ from its own; a replacement that simply
    // kept the ids of the process that made it would fail below. Another user can only use its
    // own.
    uid_t owner = running_as_root() ? 1234 : ::geteuid();
    gid_t group = running_as_root() ? 5678 : ::getegid();
    for (mode_t mode : modes) {
        SCOPED_TRACE(mode);
        Scratch scratch;
        scratch.write("f.txt", "a\r\n");
        ASSERT_EQ(::chown(scratch.path("f.txt").c_str(), owner, group), 0);
        // The mode is set after the owner because chown can clear the set-id bits: with the order
        // reversed, 04755 could end up as 0755 before the run has even started.
        ASSERT_EQ(::chmod(scratch.path("f.txt").c_str(), mode), 0);
        struct stat before = stat_of(scratch, "f.txt");
        Result result = run_zet({"--in-place", "t=do", "-v", "f.txt"}, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(scratch.read("f.txt"), "a\n");
        struct stat after = stat_of(scratch, "f.txt");
        EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, group);
        EXPECT_TRUE(no_replacement_in(scratch.dir()));
    }
}

// Runs the same conversion with and without the option, so that the test also fails if the times
// were kept without being asked for.
TEST(InPlacePosix, KeepDateKeepsTheTimes) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-date" : "without --keep-date");
        Scratch scratch;
        scratch.write("f.txt", "a\r\n");
        set_times(scratch, "f.txt", 981173106, 123456789);  // 2001-02-03
        std::vector<std::string> args = {"--in-place", "t=do", "-v", "f.txt"};
        // Goes in at index 1, right after --in-place and before the file name. The capitals check
        // that the option is recognized whatever its case.
        if (keep) args.insert(args.begin() + 1, "--KEEP-DATE");
        Result result = run_zet(args, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << result.err;
        struct stat after = stat_of(scratch, "f.txt");  // before a read sets the access time
        EXPECT_EQ(scratch.read("f.txt"), "a\n");
        if (keep) {
            EXPECT_EQ(after.st_mtim.tv_sec, 981173106);
            // The nanoseconds are compared too, so a copy rounded to microseconds (123456000)
            // would fail.
            EXPECT_EQ(after.st_mtim.tv_nsec, 123456789);
            // Reading the file in order to convert it can move its access time, so the value
            // expected here is the one that set_times gave it before the run: 100 seconds below
            // the modification time.
            EXPECT_EQ(after.st_atim.tv_sec, 981173106 - 100);
        } else {
            // The new file should carry the time of the run. One day of margin is plenty, as the
            // old time lies in 2001.
            EXPECT_GT(after.st_mtim.tv_sec, 981173106 + 86400);
        }
    }
}

// The text already has bare line feeds, so dos_unix gives back the same bytes. The same inode
// shows that no new file took the name, and the same time that the old one was not rewritten
// either. Without -v the report says so on standard error.
TEST(InPlacePosix, AnUnchangedFileKeepsItsInodeAndTime) {
    Scratch scratch;
    scratch.write("unix.txt", "already\nunix\n");
    set_times(scratch, "unix.txt", 981173106, 0);
    struct stat before = stat_of(scratch, "unix.txt");
    Result result = run_zet({"--in-place", "t=dos_unix", "unix.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "  Transformation: convert DOS text to UNIX text\n  unix.txt: unchanged\n");
    struct stat after = stat_of(scratch, "unix.txt");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, 981173106);
    EXPECT_TRUE(no_replacement_in(scratch.dir()));
}

// The link stays a link to the same name; the file it points to is replaced,
// its replacement made in that file's folder. Link and file named together
// are one file.
TEST(InPlacePosix, ASymbolicLinksFileIsReplacedAndTheLinkStays) {
    Scratch scratch;
    fs::create_directory(scratch.path("real"));
    // Deliberately already has a CR: unix_dos puts one more before each line feed and so is not
    // idempotent, which makes a second conversion of the same file visible.
    scratch.write("real/target.txt", "t\r\n");
    fs::create_symlink("real/target.txt", scratch.path("link.txt"));
    fs::create_symlink("nowhere.txt", scratch.path("dangling.txt"));
    Result result = run_zet({"--in-place", "t=unix_dos", "-v", "link.txt", "real/target.txt"}, {},
                            scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(scratch.path("link.txt")));
    EXPECT_EQ(fs::read_symlink(scratch.path("link.txt")), "real/target.txt");
    EXPECT_EQ(scratch.read("real/target.txt"), "t\r\r\n");  // once: twice would give \r\r\r\n
    EXPECT_TRUE(no_replacement_in(scratch.path("real")));

    // The link exists but its target does not, so the ENOENT comes from following the link. It is
    // a read failure (255), not a skip, and the link itself has to survive it.
    result = run_zet({"--in-place", "t=unix_dos", "-v", "dangling.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "zet:  Can't read input file \"dangling.txt\"" + because(ENOENT, 0) + "\n");
    EXPECT_TRUE(fs::is_symlink(scratch.path("dangling.txt")));
}

// A replacement would be a new inode under "a.txt" alone, leaving "b.txt" with the old text and
// the two names no longer one file. Skipping is no failure, so the status stays 0; a link count of
// 2 seen through the other name shows that the pair is still joined.
TEST(InPlacePosix, AFileWithHardLinksIsSkipped) {
    Scratch scratch;
    scratch.write("a.txt", "a\r\n");
    fs::create_hard_link(scratch.path("a.txt"), scratch.path("b.txt"));
    Result result = run_zet({"--in-place", "t=do", "-v", "a.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "zet:  \"a.txt\": more than one hard link, skipped\n");
    EXPECT_EQ(scratch.read("a.txt"), "a\r\n");
    EXPECT_EQ(stat_of(scratch, "b.txt").st_nlink, 2u);
}

// A plain open of a FIFO for reading waits for a writer, and there is none here, so a run that
// opened it that way would hang instead of reporting. Both messages appear in spite of -v.
TEST(InPlacePosix, DevicesAndFifosAreSkipped) {
    Scratch scratch;
    ASSERT_EQ(::mkfifo(scratch.path("pipe").c_str(), 0600), 0);
    Result result = run_zet({"--in-place", "t=do", "-v", "pipe", "/dev/null"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "zet:  \"pipe\": not a regular file, skipped\n"
              "zet:  \"/dev/null\": not a regular file, skipped\n");
}

// Both files belong to user 65534, but root-group.txt has group 0, which an ordinary user outside
// that group cannot give to a new file. Its mode 0666 rules out read or write permission as the
// reason for the skip. own.txt, next in the list, has to be converted all the same.
TEST(InPlacePosix, AnOwnerOrGroupThatCannotBeKeptSkipsTheFile) {
    Scratch scratch;
    scratch.write("root-group.txt", "a\r\n");
    scratch.write("own.txt", "b\r\n");
    ASSERT_EQ(::chown(scratch.path("root-group.txt").c_str(), 65534, 0), 0);
    ASSERT_EQ(::chown(scratch.path("own.txt").c_str(), 65534, 65534), 0);
    fs::permissions(scratch.path("root-group.txt"), static_cast<fs::perms>(0666));
    Result result;
    if (!run_as_nobody("zet --in-place t=do -v root-group.txt own.txt", scratch, result))
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "zet:  \"root-group.txt\": its owner or group cannot be kept, skipped\n");
    EXPECT_EQ(scratch.read("root-group.txt"), "a\r\n");
    EXPECT_EQ(scratch.read("own.txt"), "b\n");
    EXPECT_TRUE(no_replacement_in(scratch.dir()));
}

TEST(InPlacePosix, UnreadableFilesAndReadOnlyFoldersFailAndTheRunGoesOn) {
    Scratch scratch;
    fs::create_directory(scratch.path("ro"));
    scratch.write("secret.txt", "s\r\n");
    scratch.write("ro/in.txt", "r\r\n");
    scratch.write("fine.txt", "f\r\n");
    fs::permissions(scratch.path("secret.txt"), fs::perms::none);
    fs::permissions(scratch.path("ro/in.txt"), static_cast<fs::perms>(0666));
    // Mode 0555 allows no new entries in the folder, so no replacement can be made there, although
    // in.txt itself is writable by everyone. It is set after in.txt has been written.
    fs::permissions(scratch.path("ro"), static_cast<fs::perms>(0555));
    for (const char* name : {"ro/in.txt", "fine.txt"})
        ASSERT_EQ(::chown(scratch.path(name).c_str(), 65534, 65534), 0);
    Result result;
    bool ran = run_as_nobody("zet --in-place t=do -v ro/in.txt secret.txt fine.txt", scratch, result);
    // Put back before the possible skip and the checks, since the entries of a folder without
    // write permission cannot be deleted by an ordinary user.
    fs::permissions(scratch.path("ro"), fs::perms::owner_all);
    if (!ran) GTEST_SKIP() << "needs root and setpriv to run as another user";
    // The write failure of ro/in.txt (254) comes first; the later read failure of secret.txt,
    // which alone would give 255, does not replace it. Swapping the names in the command would
    // change this status.
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err,
              "zet:  Can't write to output file \"ro/in.txt\"" + because(EACCES, 0) +
                  "\nzet:  Can't read input file \"secret.txt\"" + because(EACCES, 0) + "\n");
    EXPECT_EQ(scratch.read("ro/in.txt"), "r\r\n");
    EXPECT_EQ(scratch.read("fine.txt"), "f\n");
    EXPECT_TRUE(no_replacement_in(scratch.path("ro")));
}

// The middle file's conversion does not fit (a small tmpfs, then a file size
// limit): it stays as it was, the files around it are converted.
TEST(InPlacePosix, AFullDiskOrAFileSizeLimitLeavesTheOriginal) {
    // The copy of big.txt to compare with lies outside the small disk.
    const std::string make_files =
        "printf 'a\\n' > a.txt; head -c 150000 /dev/zero | tr '\\0' x | fold -w 9 > big.txt; "
        "printf 'c\\n' > c.txt; cp big.txt /tmp/$$.before\n";
    // The status has to be printed first, because the next command overwrites $?. The $$ here is
    // the same number as in make_files as long as both run in one shell. "clean" is printed when
    // grep finds no name that starts with .zet.
    const std::string check =
        "\necho status $?; cmp big.txt /tmp/$$.before && echo intact; rm /tmp/$$.before; "
        "od -An -c a.txt c.txt | tr -d ' '; ls -A | grep '^\\.zet' || echo clean\n";
    const std::string expected_out = "status 254\nintact\na\\r\\nc\\r\\n\nclean\n";
    const std::string expected_err = "zet:  Can't write to output file \"big.txt\"";
    {
        SCOPED_TRACE("a full disk");
        Scratch scratch;
        Result mounted = run_shell("mkdir disk && mount -t tmpfs -o size=256k zet-test disk", {},
                                   scratch.dir());
        if (mounted.status != 0) {
            // A printed note instead of GTEST_SKIP, which would leave the whole test and with it
            // the file size part below.
            std::cout << "[ SKIPPED  ] the full disk: no small tmpfs can be mounted here\n";
        } else {
            // big.txt has 150,000 letters and, from fold, 16,666 line feeds: 166,666 bytes. Its
            // conversion adds 16,666 CRs and makes 183,332. Both have to exist at once, about
            // 350,000 bytes on a disk of 262,144, while the two tiny files around it fit.
            Result result = run_shell("cd disk && " + make_files +
                                          "zet --in-place t=unix_dos -v a.txt big.txt c.txt" + check,
                                      {}, scratch.dir());
            // Unmounted before scratch goes out of scope, since a folder cannot be removed while
            // something is mounted on it.
            run_shell("umount disk", {}, scratch.dir());
            EXPECT_EQ(result.out, expected_out);
            EXPECT_EQ(result.err, expected_err + because(ENOSPC, 0) + "\n");
        }
    }
    {
        SCOPED_TRACE("a file size limit");
        Scratch scratch;
        // The parentheses confine the limit to the run, so make_files can still write its 166,666
        // bytes. In bash 160 blocks are 163,840 bytes, less than the 183,332 of the conversion.
        // EFBIG can be reported only if SIGXFSZ does not end the process first, as its default
        // action would.
        Result result = run_shell(make_files + "(ulimit -f 160; zet --in-place t=unix_dos -v a.txt big.txt c.txt)" +
                                      check,
                                  {}, scratch.dir());
        EXPECT_EQ(result.out, expected_out);
        EXPECT_EQ(result.err, expected_err + because(EFBIG, 0) + "\n");
    }
}

// A sparse file of 64 GiB takes t=nulls many seconds; the signal comes while
// its replacement is being written. The run ends at once by the signal.
TEST(InPlacePosix, ASignalDuringABigFileLeavesItAndNoReplacement) {
    // The shell gives 128 plus the signal's number for a process that a signal ended: 130 is 128 +
    // 2 for INT, 143 is 128 + 15 for TERM.
    const std::vector<std::pair<std::string, int>> signals = {
        {"INT", 130}, {"TERM", 143}, {"HUP", 129}, {"USR1", 138}};
    for (const auto& [signal_name, status] : signals) {
        SCOPED_TRACE(signal_name);
        Scratch scratch;
        // Without set -m the shell starts background commands with SIGINT ignored, and the INT
        // case would test nothing. The two loops wait up to about 10 seconds each, first for
        // first.txt to be in place, then for a .zet file to appear. "writing" is printed only if
        // that file still exists just before the signal, which shows that the signal came in the
        // middle of the work.
        Result result = run_shell(
            "set -m; printf 'a\\0\\r\\n' > first.txt; printf 'head\\0' > big.bin; truncate -s 64G big.bin\n"
            "printf 'last\\0' > last.txt\n"
            "\"$ZET\" --in-place t=nulls -v first.txt big.bin last.txt & pid=$!\n"
            // first.txt is in place once it holds no NUL; then big.bin is being written.
            "for i in $(seq 200); do tr -d '\\0' < first.txt | cmp -s - first.txt && break; sleep 0.05; done\n"
            "for i in $(seq 200); do ls -A | grep -q '^\\.zet' && break; sleep 0.05; done\n"
            "sleep 0.2; ls -A | grep -q '^\\.zet' && echo writing\n"
            "kill -" + signal_name + " $pid; wait $pid; echo $?\n"
            "ls -A | grep '^\\.zet' || echo clean\n"
            "stat -c %s big.bin; head -c 5 big.bin | od -An -c | tr -d ' '; cat first.txt last.txt | od -An -c | tr -d ' '\n",
            {}, scratch.dir());
        // big.bin keeps its size (64 x 2^30 bytes) and its NUL after "head". first.txt was
        // finished before the signal and stays converted; last.txt was not reached and still has
        // its NUL.
        EXPECT_EQ(result.out, "writing\n" + std::to_string(status) +
                                  "\nclean\n68719476736\nhead\\0\n" "a\\r\\nlast\\0\n")
            << result.err;
    }
}

}  // namespace
}  // namespace zet::testing
