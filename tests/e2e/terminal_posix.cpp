// The spinner turns on a terminal only: zet run with its standard error on a
// pseudo-terminal (in raw mode, so the bytes arrive as written), and on a
// pipe and a file for comparison.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "e2e/harness.h"
#include "support/table_names.h"

namespace zet::testing {
namespace {

// Runs zet with args in cwd (none: ours), input from a file, standard output to
// out_path (a file of its own when empty) and standard error on a
// pseudo-terminal.
Result run_on_terminal(const std::vector<std::string>& args, std::string_view input,
                       const std::string& out_path = {}, const std::filesystem::path& cwd = {}) {
    Scratch scratch;
    scratch.write("stdin", input);
    std::string out = out_path.empty() ? scratch.path("stdout").string() : out_path;

    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios mode{};
    if (slave < 0 || ::tcgetattr(slave, &mode) != 0) throw std::runtime_error("no terminal side");
    ::cfmakeraw(&mode);  // no LF to CR LF on the way
    ::tcsetattr(slave, TCSANOW, &mode);

    std::vector<std::string> argv_text{"zet"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open(scratch.path("stdin").c_str(), O_RDONLY);
        int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || to < 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0)) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(to, 1);
        ::dup2(slave, 2);
        ::close(master);
        std::vector<char*> argv;
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(ZET_BINARY, argv.data());
        ::_exit(127);
    }
    // Linux may report the closed terminal (EIO) before the last bytes written
    // to it are readable, so we hold the terminal open ourselves and, once
    // zet has ended, write a mark after its bytes and read up to the mark.
    static constexpr std::string_view mark = "\x01end of zet\x01";
    Result result;
    int status = 0;
    bool ended = false;
    char chunk[4096];
    while (!ended || !result.err.ends_with(mark)) {
        if (!ended && ::waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            if (::write(slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
                throw std::runtime_error("no write to the terminal");
        }
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n > 0) result.err.append(chunk, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN) throw std::runtime_error("terminal read failed");
    }
    result.err.resize(result.err.size() - mark.size());
    ::close(slave);
    ::close(master);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (out_path.empty()) result.out = scratch.read("stdout");
    return result;
}

std::string report(std::string_view input, std::string_view output, std::string_view description) {
    return "  Input file: " + std::string(input) + "\n  Output file: " + std::string(output) +
           "\n  Transformation: " + std::string(description) + "   ";
}

TEST(Spinner, TurnsOncePerLineOnATerminal) {
    Result result = run_on_terminal({"t=dos_unix"}, "a\r\nb\r\nc\r\nd\r\ne\r\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "a\nb\nc\nd\ne\n");
    EXPECT_EQ(visible(result.err),
              visible(report("unknown.bin", "", "convert DOS text to UNIX text") +
                      "\\\b|\b/\b-\b\\\b \n"));

    Scratch scratch;
    scratch.write("in.txt", "x\n");
    Result named = run_on_terminal({"i=in.txt", "/oout.txt", "t=un"}, {}, {}, scratch.dir());
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(visible(named.err),
              visible(report("in.txt", "out.txt", "convert UNIX text to DOS text") + "\\\b \n"));
    EXPECT_EQ(scratch.read("out.txt"), "x\r\n");
}

TEST(Spinner, EveryTransformationTicksOnATerminalAndNowhereElse) {
    std::string input = "begin 644 x\r\n#86)C\r\n`\r\nend\r\n";
    for (int line = 0; line < 40; ++line) input += "<p>some\ttext  line\r\n";
    for (int number = 1; number <= transformation_count(); ++number) {
        std::string t = "t=" + std::to_string(number);
        SCOPED_TRACE(t);
        Result terminal = run_on_terminal({t}, input);
        EXPECT_EQ(terminal.status, 0);
        EXPECT_NE(terminal.err.find("   \\\b|\b"), std::string::npos) << visible(terminal.err);
        EXPECT_TRUE(terminal.err.ends_with("\b \n")) << visible(terminal.err);

        Result piped = run_zet({t}, input);
        EXPECT_EQ(piped.out, terminal.out);
        EXPECT_EQ(piped.err.find('\b'), std::string::npos) << visible(piped.err);
        EXPECT_TRUE(piped.err.ends_with("   \n")) << visible(piped.err);

        EXPECT_EQ(run_on_terminal({t, "-v"}, input).err, "") << "-v turns everything off";
    }
}

TEST(Spinner, NoTicksIntoALogFile) {
    Scratch scratch;
    Result result = run_shell("printf 'a\\r\\nb\\r\\n' | zet t=do > out.txt 2> log; cat log", {},
                              scratch.dir());
    EXPECT_EQ(visible(result.out),
              visible(report("unknown.bin", "", "convert DOS text to UNIX text") + " \n"));
    EXPECT_EQ(scratch.read("out.txt"), "a\nb\n");
}

TEST(Spinner, AFullDiskAfterTheTicks) {
    Result verbose = run_on_terminal({"t=un"}, "a\n", "/dev/full");
    EXPECT_EQ(verbose.status, 254);
    EXPECT_EQ(visible(verbose.err),
              visible(report("unknown.bin", "", "convert UNIX text to DOS text") +
                      "\\\b \nzet:  Can't write to standard output" + because(ENOSPC, 0) + "\n"));
}

}  // namespace
}  // namespace zet::testing
