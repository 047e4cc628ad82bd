// widen_pipe on a pipe, and on what is no pipe.

#include <gtest/gtest.h>

#include "io/pipes.h"

#if defined(__linux__)
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zet::io {
namespace {

#if defined(__linux__)
TEST(WidenPipe, AsksForAMebibyteOrLeavesThePipeAsItWas) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    int before = ::fcntl(ends[1], F_GETPIPE_SZ);
    widen_pipe(ends[1]);
    int after = ::fcntl(ends[1], F_GETPIPE_SZ);
    // Beyond the system's largest pipe the request is refused, and the pipe
    // stays as it was.
    long largest = 0;
    if (std::FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(limit, "%ld", &largest) != 1) largest = 0;
        std::fclose(limit);
    }
    if (largest >= wide_pipe_bytes || ::geteuid() == 0)
        EXPECT_GE(after, wide_pipe_bytes);
    else
        EXPECT_EQ(after, before);
    // Writes and reads go on as before.
    ASSERT_EQ(::write(ends[1], "ab", 2), 2);
    char got[2];
    ASSERT_EQ(::read(ends[0], got, 2), 2);
    EXPECT_EQ(got[1], 'b');
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(WidenPipe, LeavesAFileAlone) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    widen_pipe(::fileno(file));
    EXPECT_EQ(::fcntl(::fileno(file), F_GETPIPE_SZ), -1);  // still no pipe
    std::fclose(file);
}
#else
TEST(WidenPipe, AsksForAMebibyteOrLeavesThePipeAsItWas) {
    GTEST_SKIP() << "Linux only: the pipe size of F_SETPIPE_SZ";
}
#endif

}  // namespace
}  // namespace zet::io
