// A run that fails, is ended by a signal or gives its output up leaves no
// output file behind, and never touches a file it did not make: the output
// takes its name only when the run has succeeded.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "e2e/harness.h"
#include "support/table_names.h"

namespace zet::testing {
namespace {

// A run in a scratch folder holding in.txt ("a\r\n") and old.txt ("keep").
struct FailedRun {
    const char* name;
    std::vector<std::string> args;
    int status;
};

TEST(FailedRuns, LeaveNoOutputFile) {
    const std::vector<FailedRun> runs = {
        {"a third name", {"in.txt", "new.txt", "more.txt", "t=do"}, 252},
        {"zero width after the output", {"o=new.txt", "in.txt", "w=0"}, 253},
        {"no transformation", {"in.txt", "new.txt"}, 251},
        {"no such transformation",
         {"in.txt", "new.txt", "t=" + std::to_string(first_number_past_the_table())}, 250},
        {"usage text asked for after the output", {"o=new.txt", "-?"}, 1},
        {"banner asked for after the output", {"o=new.txt", "~n"}, 1},
        {"the output named again as the input", {"o=new.txt", "i=new.txt", "t=do"}, 250},
        {"a missing input after the output", {"o=new.txt", "i=missing.txt", "t=do"}, 255},
        {"an existing output after a new one", {"o=new.txt", "o=old.txt", "in.txt", "t=do"}, 254},
        {"standard output named after the output", {"o=new.txt", "o=-", "in.txt", "t=do", "-v"}, 0},
        {"--help after the output", {"o=new.txt", "--help"}, 0},
        {"--version after the output", {"o=new.txt", "--version"}, 0},
    };
    for (const FailedRun& run : runs) {
        SCOPED_TRACE(run.name);
        Scratch scratch;
        scratch.write("in.txt", "a\r\n");
        scratch.write("old.txt", "keep");
        Result result = run_zet(run.args, {}, scratch.dir());
        EXPECT_EQ(result.status, run.status) << result.err;
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"in.txt", "old.txt"}));
        EXPECT_EQ(scratch.read("old.txt"), "keep");
    }
}

TEST(FailedRuns, ALaterOutputNameRemovesTheEarlierFile) {
    Scratch scratch;
    scratch.write("in.txt", "a\r\n");
    Result result = run_zet({"o=first.txt", "o=second.txt", "in.txt", "t=do", "-v"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"in.txt", "second.txt"}));
    EXPECT_EQ(scratch.read("second.txt"), "a\n");
}

TEST(FailedRuns, AReadFailureDuringTheRun) {
    ZET_POSIX_ONLY("a folder as standard input, through bash");
    Scratch scratch;
    Result result = run_shell("zet t=do -v o=new.txt < /", {}, scratch.dir());
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "zet:  Can't read input file \"unknown.bin\"" + because(EISDIR, 0) + "\n");
    EXPECT_TRUE(scratch.names().empty());
}

// Without the removal SIGXFSZ would end the run with 153 and leave the
// truncated file.
TEST(FailedRuns, AFileSizeLimitIsAWriteFailure) {
    ZET_POSIX_ONLY("ulimit -f, through bash");
    Scratch scratch;
    Result result = run_shell("head -c 300000 /dev/zero | tr '\\0' a | (ulimit -f 10; zet t=un -v o=out.txt)",
                              {}, scratch.dir());
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err, "zet:  Can't write to output file \"out.txt\"" + because(EFBIG, 0) + "\n");
    EXPECT_TRUE(scratch.names().empty());
}

// The last bytes may not have reached the file when its close fails.
TEST(FailedRuns, AFailedCloseOfTheOutputIsAWriteFailure) {
#ifndef ZET_FAILING_CLOSE
    GTEST_SKIP() << "a native POSIX build only: a close() that fails, preloaded";
#else
    Scratch scratch;
    scratch.write("in.txt", "a\r\n");
    // The preloaded library is built without the sanitizers.
    Result result = run_shell("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" +
                                  std::string(ZET_FAILING_CLOSE) + " exec -a zet " ZET_DYNAMIC_BINARY
                                  " t=do -v in.txt out.txt",
                              {}, scratch.dir());
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err, "zet:  Can't write to output file \"out.txt\"" + because(EIO, 0) + "\n");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"in.txt"});
#endif
}

// zet reads a FIFO that the script holds open, so it is in the middle of its
// run, its output file made, when the script looks at the folder and then ends
// the run with `end`. The script prints what the folder holds meanwhile besides
// the FIFO (a hidden name as "hidden") and zet's status. With job control on,
// the background job does not ignore SIGINT and SIGQUIT; no core file is written.
std::string run_reading_a_fifo(const std::string& meanwhile, const std::string& end) {
    return "ulimit -c 0; set -m; mkfifo pipe\n"
           "(exec -a zet \"$ZET\" t=do -v o=out.txt i=pipe) & pid=$!\n"
           "exec 3>pipe; printf 'a\\r\\n' >&3; sleep 0.1\n"
           "ls -A | sed -e '/^pipe$/d' -e 's/^\\.zet-.*\\.tmp$/hidden/'\n" +
           meanwhile + end + "; wait $pid; echo $?\n"
           "exec 3>&-; rm pipe\n";
}

// Where the file system has no unnamed files, the output grows under a hidden
// name, which only SIGKILL can leave behind.
std::string seen_meanwhile() { return hidden_names() ? "hidden\n" : ""; }

TEST(InterruptedRuns, NoSignalLeavesAFileUnderTheOutputName) {
    ZET_POSIX_ONLY("signals and FIFOs, through bash");
    const std::vector<std::pair<std::string, int>> signals = {
        {"INT", 130},  {"TERM", 143},   {"HUP", 129},  {"QUIT", 131},  {"ALRM", 142},
        {"USR1", 138}, {"USR2", 140},   {"XCPU", 152}, {"VTALRM", 154}, {"PROF", 155},
        {"RTMIN", 162}, {"KILL", 137}};
    for (const auto& [signal_name, status] : signals) {
        SCOPED_TRACE(signal_name);
        Scratch scratch;
        Result result = run_shell(run_reading_a_fifo("", "kill -" + signal_name + " $pid"), {},
                                  scratch.dir());
        EXPECT_EQ(result.out, seen_meanwhile() + std::to_string(status) + "\n") << result.err;
        std::vector<std::string> left = scratch.names();
        if (signal_name == "KILL" && hidden_names() && left.size() == 1 && left[0].starts_with(".zet-"))
            continue;  // a hidden name, never the output's
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// A name taken by someone else while the run goes on is theirs: the run fails
// as "already exists" and leaves their file as it is, whether it ends or is
// ended.
TEST(InterruptedRuns, ANameTakenMeanwhileIsNeverTouched) {
    ZET_POSIX_ONLY("signals and FIFOs, through bash");
    const std::vector<std::pair<std::string, std::string>> ends = {
        {"the run ends", "exec 3>&-"}, {"the run is ended by SIGTERM", "kill -TERM $pid"}};
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        Scratch scratch;
        Result result = run_shell(run_reading_a_fifo("printf precious > out.txt\n", end), {},
                                  scratch.dir());
        EXPECT_EQ(result.out, seen_meanwhile() + (end == "exec 3>&-" ? "254\n" : "143\n"));
        if (end == "exec 3>&-") {  // then the notice of the job's end
            EXPECT_TRUE(result.err.starts_with("zet:  Output file \"out.txt\" already exists\n"))
                << result.err;
        }
        EXPECT_EQ(scratch.names(), std::vector<std::string>{"out.txt"});
        EXPECT_EQ(scratch.read("out.txt"), "precious");
    }
}

TEST(InterruptedRuns, TheOutputAppearsWhenTheRunEnds) {
    ZET_POSIX_ONLY("FIFOs, through bash");
    Scratch scratch;
    Result result = run_shell(run_reading_a_fifo("", "exec 3>&-"), {}, scratch.dir());
    EXPECT_EQ(result.out, seen_meanwhile() + "0\n") << result.err;
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(scratch.read("out.txt"), "a\n");
}

// Somewhere in this range of address space limits the program starts but an
// allocation fails; nowhere does it abort.
TEST(FailedRuns, AnAllocationThatFailsIsNoAbort) {
    ZET_POSIX_ONLY("an address space limit, through prlimit");
#if defined(ZET_EMULATED)
    GTEST_SKIP() << "under an emulator the address space limit binds the emulator";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here";
#endif
#endif
    if (hidden_names()) GTEST_SKIP() << "the dynamic binary needs more address space than these limits";
    Scratch scratch;
    Result result = run_shell(
        "long=$(head -c 130000 /dev/zero | tr '\\0' a)\n"
        // prlimit, not ulimit: the limit then binds zet alone, not the shell that starts it.
        "for limit in $(seq 1000 100 16000); do\n"
        "  prlimit --as=$((limit * 1024)) \"$ZET\" t=do -v o=out.txt \"i=$long\" < /dev/null 2>&1 | head -c 100; echo \" status ${PIPESTATUS[0]}\"\n"
        "done\n",
        {}, scratch.dir());
    EXPECT_EQ(result.out.find("terminate"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("status 134"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("/zet:  Out of memory\n status 254"), std::string::npos) << result.out;
    EXPECT_TRUE(scratch.names().empty());
}

}  // namespace
}  // namespace zet::testing
