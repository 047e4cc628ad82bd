/*
 * Starts programs with fork and execv and serves their standard streams from a single poll loop.
 * run_program does this work; run_shell hands it a bash command, and run_shell_as_nobody wraps the
 * command in a longer script and goes through run_shell. The ZET variable, set in the child just
 * before execv, tells the shell function zet in those scripts which binary to start. hidden_names
 * decides whether the child uses the dynamic binary with a preload instead.
 */
#include "e2e/harness_platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace zet::testing {
namespace fs = std::filesystem;

fs::path detail::make_private_folder() {
    std::string pattern = (fs::temp_directory_path() / "zet-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so pattern must be writable and holds the
    // real path afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

bool hidden_names() {
#if defined(ZET_NO_UNNAMED_FILES)
    const char* value = std::getenv("ZET_TEST_HIDDEN_NAMES");
    return value && *value;
#else
    return false;  // a build under an emulator, whose loader would take the preload
#endif
}

Result detail::run_program(const char* path, std::vector<std::string> argv_text,
                           std::string_view input, const fs::path& cwd,
                           std::size_t out_limit) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the tests
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) || ::pipe(out_pipe) || ::pipe(err_pipe))
        throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The child keeps only descriptors 0 to 2. If it still held the write end of its own input
        // pipe, its standard input would never reach the end.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        // _exit skips the exit handlers and buffered output copied from the test process. Status
        // 126 means the folder could not be entered, 127 below that execv failed.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        // The pointers lead into argv_text, this function's own copy, and execv needs the null at
        // the end. An ignored SIGPIPE would stay ignored across execv, hence the reset to the
        // default.
        std::vector<char*> argv;
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const char* zet = ZET_BINARY;
#if defined(ZET_NO_UNNAMED_FILES)
        if (hidden_names()) {
            // The static binary is out of a preload's reach: the same program, linked dynamically.
            zet = ZET_DYNAMIC_BINARY;
            ::setenv("LD_PRELOAD", ZET_NO_UNNAMED_FILES, 1);
            ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            // Only a direct start of zet is redirected; bash keeps its path and finds the dynamic
            // binary through ZET.
            if (std::string_view(path) == ZET_BINARY) path = zet;
        }
#endif
        ::setenv("ZET", zet, 1);
        ::execv(path, argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

    Result result;
    std::size_t written = 0;
    int to_child = in_pipe[1];
    // Closing at once gives the child an immediate end of file. From here on, -1 in to_child means
    // closed.
    if (input.empty()) {
        ::close(to_child);
        to_child = -1;
    }
    bool out_open = true, err_open = true;
    char chunk[65536];
    // Runs until both output streams have ended, not until the child exits: a background process
    // that still holds a pipe keeps the loop going.
    while (out_open || err_open) {
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
        // poll skips negative descriptors and leaves their revents at 0, so a closed stream drops
        // out of the round.
        fds[0].fd = out_open ? out_pipe[0] : -1;
        fds[1].fd = err_open ? err_pipe[0] : -1;
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // The descriptor does not block, so a write may take only a part. With 100000 bytes
            // and room for 65536, written becomes 65536 and the other 34464 wait for the next
            // POLLOUT. A blocking write could deadlock with a child that is itself stuck on a full
            // output pipe.
            ssize_t n = ::write(to_child, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN) written = input.size();  // the child closed its input
            if (written == input.size()) {
                ::close(to_child);
                to_child = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup can arrive with bytes still in the pipe, so it leads to a read too; only a
            // read that returns nothing ends the stream.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
            // One read can pass the limit: with out_limit 10 and a chunk of 4096, the text is cut
            // back to 10 bytes. Closing the read end makes the child's next write fail, and the -1
            // prevents a second close after the loop.
            if (i == 0 && out_open && result.out.size() >= out_limit) {
                result.out.resize(out_limit);
                ::close(out_pipe[0]);
                out_pipe[0] = -1;
                out_open = false;
            }
        }
    }
    // Input may be left over when the outputs end. It has to be closed before waitpid, or a child
    // still reading would wait for us while we wait for it.
    if (to_child >= 0) ::close(to_child);
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by SIGPIPE, signal 13, gives 141, as a shell would report it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

Result run_shell(const std::string& command, std::string_view input, const fs::path& cwd) {
    // exec -a makes argv[0] "zet" whatever path ZET holds. The inner parentheses start a subshell,
    // so exec replaces that one and the command's own shell goes on.
    std::string with_zet = "zet() { (exec -a zet \"$ZET\" \"$@\"); }\n" + command;
    return detail::run_program("/bin/bash", {"bash", "-c", with_zet}, input, cwd);
}

std::string because(int posix_errno, unsigned long) {
    return std::string(": ") + std::strerror(posix_errno);
}

Result run_shell_as_nobody(const std::string& command, const std::filesystem::path& cwd) {
#ifdef ZET_EMULATED
    // $ZET is a script that starts the target's binary under the emulator.
    const std::string target = "cp \"" ZET_EMULATED_TARGET "\" .nobody-target && chmod 755 .nobody-target "
                               "|| exit 125\nexport ZET_EMULATED_TARGET=$PWD/.nobody-target\n";
#else
    const std::string target;
#endif
    // The command lands between single quotes, so it must not contain one. The inner bash does not
    // inherit the function zet and defines it again. Status 125 marks a failed copy, and the
    // command's status is saved before rm can replace it.
    return run_shell(
        target +
        "cp \"$ZET\" .nobody-zet && chmod 755 .nobody-zet || exit 125\n"
        "if [ -n \"${LD_PRELOAD:-}\" ]; then\n"
        "  cp \"$LD_PRELOAD\" .nobody-preload.so && chmod 755 .nobody-preload.so || exit 125\n"
        "  export LD_PRELOAD=$PWD/.nobody-preload.so\n"
        "fi\n"
        "ZET=$PWD/.nobody-zet setpriv --reuid=65534 --regid=65534 --clear-groups -- bash -c '"
        "zet() { (exec -a zet \"$ZET\" \"$@\"); }; " + command + "'\n"
        "status=$?; rm -f .nobody-zet .nobody-preload.so .nobody-target; exit $status",
        {}, cwd);
}

}  // namespace zet::testing
