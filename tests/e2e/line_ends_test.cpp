// The line-end and NUL filters through the command line, on pipes and files.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

using namespace std::string_literals;

TEST(LineEnds, Conversions) {
    check_conversions({
        {"dos to unix", {"t=dos_unix"}, "one\r\ntwo\r\n", "one\ntwo\n"},
        {"dos to unix keeps lone CRs", {"t=do"}, "a\rb\r\r\n", "a\rb\r\r\n"},
        {"unix to dos", {"t=unix_dos"}, "one\ntwo", "one\r\ntwo"},
        {"nulls", {"t=nulls"}, "a\0b\n\0"s, "ab\n"},
        {"empty input", {"t=un"}, "", ""},
    });
}

TEST(LineEnds, RoundTripOfBinaryBytesThroughFiles) {
    std::string all;
    for (int round = 0; round < 3000; ++round)
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b == '\r' ? '\n' : b);
    Scratch scratch;
    scratch.write("bin", all);
    ASSERT_EQ(run_zet({"t=un", "-v", "bin", "dos"}, {}, scratch.dir()).status, 0);
    ASSERT_EQ(run_zet({"t=do", "-v", "dos", "back"}, {}, scratch.dir()).status, 0);
    EXPECT_TRUE(scratch.read("back") == all);
}

TEST(LineEnds, AgreesWithDos2unix) {
    ZET_POSIX_ONLY("dos2unix runs through bash");
    if (run_shell("command -v dos2unix && command -v unix2dos").status != 0)
        GTEST_SKIP() << "dos2unix is not installed";
    // Text with DOS, bare and doubled line ends; dos2unix leaves a lone CR as we do.
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + (i % 7 ? "\r\n" : "\n");
    Scratch scratch;
    scratch.write("text", text);
    Result ours = run_zet({"t=do", "-v", "text"}, {}, scratch.dir());
    Result peer = run_shell("dos2unix < text", {}, scratch.dir());
    EXPECT_TRUE(ours.out == peer.out);
    // unix2dos leaves an existing CR LF alone where zet makes it CR CR LF, so
    // the two agree on UNIX text only.
    Result ours_back = run_shell("dos2unix < text | zet t=un -v", {}, scratch.dir());
    Result peer_back = run_shell("dos2unix < text | unix2dos", {}, scratch.dir());
    EXPECT_TRUE(ours_back.out == peer_back.out);
}

}  // namespace
}  // namespace zet::testing
