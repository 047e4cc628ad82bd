#pragma once
// Runs the built zet binary with arguments, standard input and a working folder,
// and collects what it wrote and its exit status.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

// Skips, on Windows, a test whose expectation holds on POSIX systems only
// (case-sensitive names, signals, permissions, FIFOs, /dev files, bash), with
// the reason.
#ifdef _WIN32
#define ZET_POSIX_ONLY(reason) GTEST_SKIP() << "POSIX only: " << (reason)
#else
#define ZET_POSIX_ONLY(reason) static_cast<void>(0)
#endif

namespace zet::testing {

struct Result {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, or 128 + signal number
};

// A private folder for one test, removed with everything in it at the end.
// Names are UTF-8.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    std::vector<std::string> names() const;  // entries of the folder, sorted

private:
    std::filesystem::path dir_;
};

// Runs zet with args (argv[0] is "zet") in cwd, feeding input on its stdin.
Result run_zet(const std::vector<std::string>& args, std::string_view input = {},
               const std::filesystem::path& cwd = {});

// Like run_zet, but closes zet's standard output after reading keep bytes of
// it, as a reader that stops early does.
Result run_zet_closing_output(const std::vector<std::string>& args, std::string_view input,
                              std::size_t keep);

// Runs command with /bin/bash -c in cwd, for redirections and pipelines; the
// command calls the binary as zet (a shell function), its path is in $ZET.
// POSIX only.
Result run_shell(const std::string& command, std::string_view input = {},
                 const std::filesystem::path& cwd = {});

// run_shell as the user nobody, through setpriv (the caller is root). The
// binary and any preload are copied into cwd first and removed after, since
// nobody may not reach the build folder (a clone in a private temporary
// folder, say). POSIX only.
Result run_shell_as_nobody(const std::string& command, const std::filesystem::path& cwd);

// Bytes with CR, LF, TAB, BS, NUL and non-printing bytes made visible, for
// failure messages: "a\r\n\0" (support/bytes.h's escaped).
std::string visible(std::string_view bytes);

// One conversion case: zet with args and -v, input on stdin. Checked both on
// stdin/stdout and with named input and output files (so not for output that
// names its input file, like the uuencode header).
struct Conversion {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string output;
};
void check_conversions(const std::vector<Conversion>& cases);

// ": " and the system's words for a failure, as zet ends its message about a
// file with them: strerror of posix_errno, or on Windows the system's message
// for windows_code.
std::string because(int posix_errno, unsigned long windows_code);

// Whether this run of the tests has zet make its files under hidden names, as
// on a file system without unnamed files (ZET_TEST_HIDDEN_NAMES set; POSIX).
bool hidden_names();

// Reads a file that ships with the repository.
std::string source_file(std::string_view relative);

}  // namespace zet::testing
