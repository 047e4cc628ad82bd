#include "e2e/harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zet::testing {
namespace fs = std::filesystem;

Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "zet-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

Scratch::~Scratch() {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

void Scratch::write(std::string_view name, std::string_view bytes) const {
    std::ofstream file(path(name), std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Scratch::read(std::string_view name) const {
    std::ifstream file(path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool Scratch::exists(std::string_view name) const {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path(name), ignored));
}

std::vector<std::string> Scratch::names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

Result run_program(const char* path, std::vector<std::string> argv_text, std::string_view input,
                   const fs::path& cwd) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the tests
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) || ::pipe(out_pipe) || ::pipe(err_pipe))
        throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::setenv("ZET", ZET_BINARY, 1);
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
    if (input.empty()) {
        ::close(to_child);
        to_child = -1;
    }
    bool out_open = true, err_open = true;
    char chunk[65536];
    while (out_open || err_open) {
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
        fds[0].fd = out_open ? out_pipe[0] : -1;
        fds[1].fd = err_open ? err_pipe[0] : -1;
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(to_child, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN) written = input.size();  // the child closed its input
            if (written == input.size()) {
                ::close(to_child);
                to_child = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? out_open : err_open) = false;
            }
        }
    }
    if (to_child >= 0) ::close(to_child);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

Result run_zet(const std::vector<std::string>& args, std::string_view input, const fs::path& cwd) {
    std::vector<std::string> argv{"zet"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(ZET_BINARY, argv, input, cwd);
}

Result run_shell(const std::string& command, std::string_view input, const fs::path& cwd) {
    std::string with_zet = "zet() { (exec -a zet \"$ZET\" \"$@\"); }\n" + command;
    return run_program("/bin/bash", {"bash", "-c", with_zet}, input, cwd);
}

std::string visible(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    for (unsigned char ch : bytes) {
        switch (ch) {
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        case '\b': shown += "\\b"; break;
        case '\\': shown += "\\\\"; break;
        default:
            if (ch >= 32 && ch < 127) {
                shown += static_cast<char>(ch);
            } else {
                shown += "\\x";
                shown += hex[ch >> 4];
                shown += hex[ch & 15];
            }
        }
    }
    return shown;
}

void check_conversions(const std::vector<Conversion>& cases) {
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back("-v");
        Result piped = run_zet(args, c.input);
        EXPECT_EQ(visible(piped.out), visible(c.output)) << "through stdin/stdout";
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.status, 0);

        Scratch scratch;
        scratch.write("in.dat", c.input);
        args.push_back("in.dat");
        args.push_back("out.dat");
        Result named = run_zet(args, {}, scratch.dir());
        EXPECT_EQ(visible(scratch.read("out.dat")), visible(c.output)) << "through named files";
        EXPECT_EQ(named.out, "");
        EXPECT_EQ(named.status, 0);
    }
}

std::string source_file(std::string_view relative) {
    std::ifstream file(fs::path(ZET_SOURCE_DIR) / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace zet::testing
