// What the platform could change under the program: the bytes on the standard
// streams, names outside the ANSI code page, aliases of existing names, a
// reader that stops early.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

TEST(Platform, StandardStreamsCarryRawBytes) {
    // Byte 26 first (the DOS end of file), CR LF and bare LF, then every byte
    // but NUL over more than one block: nulls keeps them all. Text mode would
    // turn CR LF into LF on the way in, LF into CR LF on the way out, and stop
    // at byte 26.
    std::string bytes = "\x1a" "a\r\nb\n\x1a\r\n";
    for (int round = 0; round < 600; ++round)
        for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    Result result = run_zet({"t=nulls", "-v"}, bytes);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.size(), bytes.size());
    EXPECT_TRUE(result.out == bytes);
    EXPECT_EQ(visible(run_zet({"t=unix_dos", "-v"}, "a\nb\n").out), "a\\r\\nb\\r\\n");
}

TEST(Platform, NamesInAnyScript) {
    // Greek, Cyrillic, CJK and a character beyond 16 bits: none is in code page 1252.
    const std::string in = "αβγ-жзи-文字-📄.txt";
    const std::string out = "ωψ-юя-書-📑.txt";
    Scratch scratch;
    scratch.write(in, "x\r\n");
    Result named = run_zet({"t=do", "i=" + in, "o=" + out}, {}, scratch.dir());
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err.rfind("  Input file: " + in + "\n  Output file: " + out + "\n", 0), 0u)
        << visible(named.err);
    EXPECT_EQ(scratch.read(out), "x\n");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{in, out}));

    Result again = run_zet({"t=do", "-v", in, out}, {}, scratch.dir());
    EXPECT_EQ(again.status, 254);
    EXPECT_EQ(again.err, "zet:  Output file \"" + out + "\" already exists\n");
    EXPECT_EQ(scratch.read(out), "x\n");
}

TEST(Platform, WindowsAliasesOfAnExistingFileExist) {
#ifndef _WIN32
    GTEST_SKIP() << "Windows only: it drops trailing dots and spaces from names";
#endif
    Scratch scratch;
    scratch.write("in.txt", "a\r\n");
    scratch.write("old.txt", "keep");
    for (const char* alias : {"old.txt.", "old.txt ", "old.txt. ."}) {
        Result result = run_zet({"t=do", "-v", "in.txt", alias}, {}, scratch.dir());
        EXPECT_EQ(result.status, 254) << alias;
        EXPECT_EQ(result.err, "zet:  Output file \"" + std::string(alias) + "\" already exists\n");
    }
    EXPECT_EQ(scratch.read("old.txt"), "keep");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"in.txt", "old.txt"}));
}

// On Windows the null device answers to NUL in any folder and any case and
// takes the output, as in any Windows program; on POSIX /dev/null is a file
// that exists.
TEST(Platform, TheNullDeviceAsOutput) {
    Scratch scratch;
    scratch.write("in.txt", "a\r\n");
#ifdef _WIN32
    for (const char* name : {"nul", "NUL", "o=Nul"}) {
        Result result = run_zet({"t=do", "-v", "in.txt", name}, {}, scratch.dir());
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_EQ(result.out, "");
    }
#else
    Result result = run_zet({"t=do", "-v", "in.txt", "o=/dev/null"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err, "zet:  Output file \"/dev/null\" already exists\n");
#endif
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"in.txt"});
}

// POSIX ends the run by SIGPIPE, Windows makes it a write error: either way no
// success.
TEST(Platform, AReaderThatStopsEarly) {
    Result result = run_zet_closing_output({"t=un", "-v"}, std::string(3'000'000, 'a'), 1);
    EXPECT_EQ(result.out, "a");
#ifdef _WIN32
    EXPECT_EQ(result.status, 254);
    // ERROR_BROKEN_PIPE under wine; Windows may say ERROR_NO_DATA.
    std::string message = "zet:  Can't write to standard output";
    EXPECT_TRUE(result.err == message + because(EPIPE, 109) + "\n" ||
                result.err == message + because(EPIPE, 232) + "\n")
        << result.err;
#else
    EXPECT_EQ(result.status, 128 + SIGPIPE);
    EXPECT_EQ(result.err, "");
#endif
}

}  // namespace
}  // namespace zet::testing
