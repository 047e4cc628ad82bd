/*
 * Checks the block-buffered input and output and the progress spinner, mostly by running calls
 * inside capture, which takes the input as a string and hands back what was written as out and
 * diag. The streams are global state, so calls within one lambda carry on from where the last one
 * stopped. Many inputs are sized around io::block_size or a line limit, where a buffer is
 * refilled, written out or cut. Only the test of a failed close runs without capture, in a process
 * of its own, because it expects the program to exit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"
#include "support/capture.h"

namespace zet {
namespace {

using testing::capture;
using testing::ticks;

// All lines read_line gives for input, each with its NUL terminator checked.
std::vector<std::string> lines_of(std::string_view input, std::size_t limit) {
    std::vector<std::string> lines;
    capture(input, [&] {
        // The filler is not zero, so a NUL found after the first line must have been stored by
        // read_line.
        std::vector<std::uint8_t> buffer(limit + 8, 0xAA);
        // A count of 0 can only mean the end of the input, since an empty line still has its line
        // feed and counts 1.
        while (std::size_t count = io::read_line(buffer.data(), limit)) {
            EXPECT_LT(count, limit);
            EXPECT_EQ(buffer[count], 0) << "line not terminated";
            // The length is passed along, so a NUL inside a line does not cut it short.
            lines.emplace_back(reinterpret_cast<const char*>(buffer.data()), count);
        }
    });
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ReadLine, SplitsAtLineFeedsAndKeepsThem) {
    EXPECT_EQ(lines_of("", 998), Lines{});
    EXPECT_EQ(lines_of("a\nbc\n", 998), (Lines{"a\n", "bc\n"}));
    EXPECT_EQ(lines_of("a\r\n\n", 998), (Lines{"a\r\n", "\n"}));
    EXPECT_EQ(lines_of("last", 998), Lines{"last"});
    EXPECT_EQ(lines_of("a\nlast", 998), (Lines{"a\n", "last"}));
    EXPECT_EQ(lines_of(std::string("a\0b\n", 4), 998), Lines{std::string("a\0b\n", 4)});
}

TEST(ReadLine, LongLinesComeInPiecesOfLimitMinusOne) {
    std::string line(1000, 'x');
    // 1001 bytes with a limit of 998: the first piece takes 997, leaving one place for the NUL,
    // and the other 4 follow.
    EXPECT_EQ(lines_of(line + "\n", 998), (Lines{std::string(997, 'x'), "xxx\n"}));
    // 997 bytes fill the piece exactly, so the line feed comes alone. One byte less, as in the
    // next check, and it still fits.
    EXPECT_EQ(lines_of(std::string(997, 'y') + "\n", 998), (Lines{std::string(997, 'y'), "\n"}));
    EXPECT_EQ(lines_of(std::string(996, 'z') + "\n", 998), Lines{std::string(996, 'z') + "\n"});
    EXPECT_EQ(lines_of(std::string(79, 'u') + "\n", 80), (Lines{std::string(79, 'u'), "\n"}));
}

TEST(ReadLine, LinesAcrossInputBlocks) {
    // A line that starts a few bytes before the end of the first input block.
    std::string input(io::block_size - 3, 'a');
    // Six a's follow this line feed, then b, c and d fill the block's last three places. The rest
    // of the line, "ef" and its line feed, lies in the next block.
    input[io::block_size - 10] = '\n';
    input += "bcdef\nz";
    Lines lines = lines_of(input, 998);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "aaaaaabcdef\n");
    EXPECT_EQ(lines.back(), "z");
    std::string joined;
    for (auto& line : lines) joined += line;
    EXPECT_EQ(joined, input);
}

TEST(GetByte, TellsByte255FromTheEnd) {
    std::vector<int> got;
    capture(std::string_view("\xff\x00\x7f", 3), [&] {
        for (int ch; (ch = io::get_byte()) != io::end_of_input;) got.push_back(ch);
        // Asking again after the end must give the end again.
        got.push_back(io::get_byte());
    });
    EXPECT_EQ(got, (std::vector<int>{255, 0, 127, io::end_of_input}));
}

TEST(ReadBlock, FillsUnlessTheInputEnds) {
    std::string input(100, 'q');
    std::vector<std::size_t> counts;
    capture(input, [&] {
        std::uint8_t buffer[45];
        while (std::size_t n = io::read_block(buffer, 45)) counts.push_back(n);
    });
    EXPECT_EQ(counts, (std::vector<std::size_t>{45, 45, 10}));
}

// A look ahead leaves the bytes unread, across the end of a block, and gives
// fewer only at the end of the input.
TEST(PeekInput, ShowsWhatComesAndLeavesItUnread) {
    std::string input;
    // The pattern repeats every 23 bytes, so a slip by a round size shows: 4096 = 178 * 23 + 2
    // would shift the letters by two.
    for (std::size_t i = 0; i < io::block_size + 5000; ++i)
        input += static_cast<char>('a' + i % 23);
    std::string read;
    capture(input, [&] {
        auto head = io::peek_input(4097);
        EXPECT_GE(head.size(), 4097u);
        EXPECT_EQ(std::string(head.begin(), head.begin() + 4097), input.substr(0, 4097));
        std::vector<std::uint8_t> some(io::block_size - 3);
        EXPECT_EQ(io::read_block(some.data(), some.size()), some.size());
        read.assign(some.begin(), some.end());
        auto across = io::peek_input(4);  // 3 bytes were left in the block
        EXPECT_GE(across.size(), 4u);
        EXPECT_EQ(std::string(across.begin(), across.begin() + 4), input.substr(some.size(), 4));
        for (int ch; (ch = io::get_byte()) != io::end_of_input;) read += static_cast<char>(ch);
        EXPECT_TRUE(io::peek_input(4).empty());
    });
    // The peeked bytes are not added to read, so it equals the input only if no look ahead
    // consumed or repeated any.
    EXPECT_EQ(read, input);
    capture("abc", [] {
        auto all = io::peek_input(4096);
        EXPECT_EQ(std::string(all.begin(), all.end()), "abc");
        EXPECT_EQ(io::get_byte(), 'a');
    });
}

TEST(PutRepeated, WritesTheByteCountTimes) {
    EXPECT_EQ(capture("", [] { io::put_repeated(0, 'x'); }).out, "");
    EXPECT_EQ(capture("", [] { io::put_repeated(-2, 'x'); }).out, "");
    EXPECT_EQ(capture("", [] { io::put_repeated(3, ' '); }).out, "   ");
    long many = 3 * io::block_size + 5;
    EXPECT_EQ(capture("", [&] { io::put_repeated(many, 'z'); }).out, std::string(many, 'z'));
}

TEST(PutBytes, KeepsOrderAcrossFlushes) {
    std::string big(io::block_size + 17, 'b');
    auto out = capture("", [&] {
        io::put_text("head");
        io::put_text(big);
        io::put_byte('!');
        io::put_repeated(3, '0');
    }).out;
    EXPECT_EQ(out, "head" + big + "!000");
}

// Room may reach beyond the point where a write is due, up to a whole block:
// every call after it writes the block out before its own bytes.
TEST(OutputRoom, GivesUpToABlockBeyondTheNextWrite) {
    // The unary plus turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share one list.
    for (auto after : {+[] { io::put_byte('!'); }, +[] { io::put_text("!"); },
                       +[] { *io::output_room(1) = '!', ++io::output.pos; }}) {
        auto out = capture("", [&] {
            io::put_text("head");
            std::uint8_t* room = io::output_room(io::block_size);
            std::memset(room, 'r', io::block_size);
            io::output.pos += io::block_size;
            // The 4 bytes of "head" and a whole block are waiting now, more than a block, and the
            // room left must come out as 0 rather than wrap below it.
            EXPECT_EQ(io::output_left(), 0u);
            after();
            EXPECT_EQ(io::output.pos, io::detail::output_buffer + 1);  // written out first
        }).out;
        EXPECT_EQ(out, "head" + std::string(io::block_size, 'r') + "!");
    }
}

TEST(ProgressTick, TurnsBackslashBarSlashHyphen) {
    auto diag = capture("", [] {
        for (int i = 0; i < 5; ++i) io::progress_ticks(1);
    }, true).diag;
    // The signs repeat after four, so the fifth tick shows the backslash again.
    EXPECT_EQ(diag, "\\\b|\b/\b-\b\\\b");
    EXPECT_EQ(diag, ticks(5));
}

TEST(ProgressTick, KeepsEveryByteWhenTheBufferFills) {
    auto diag = capture("", [] {
        for (int i = 0; i < 100000; ++i) io::progress_ticks(1);
    }, true).diag;
    EXPECT_EQ(diag, ticks(100000));
}

TEST(ProgressTicks, WritesWhatAsManySingleTicksWould) {
    // 0 to 3 ticks beforehand start the batch at each of the four signs. The single tick after it
    // shows where the batch left the spinner: 2 ticks and then 5 make 7, so the next sign is the
    // fourth, the hyphen.
    for (int before = 0; before < 4; ++before) {
        for (long count : {0L, 1L, 2L, 3L, 4L, 5L, 9L, 127L, 128L, 129L, 40000L}) {
            auto diag = capture("", [&] {
                for (int i = 0; i < before; ++i) io::progress_ticks(1);
                io::progress_ticks(count);
                io::progress_ticks(1);
            }, true).diag;
            EXPECT_EQ(diag, ticks(before + static_cast<int>(count) + 1))
                << before << " ticks, then " << count;
        }
    }
}

TEST(ProgressTicks, WriteNothingWhileTheSpinnerIsOff) {
    auto diag = capture("", [] {
        io::progress_ticks(1);
        io::progress_ticks(500);
    }, false).diag;
    EXPECT_EQ(diag, "");
}

// The last bytes may not have reached the file when its close fails: that is
// a write failure, never a success. A descriptor closed behind the stream's
// back makes the close fail.
TEST(CloseOutput, AFailedCloseIsAWriteFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "death tests run on POSIX only here";
#else
    // The descriptor is closed before it is bound, so its number is no longer valid when
    // close_output uses it. Were close_output to return, exit(0) would end the child with the
    // wrong status and fail the test.
    EXPECT_EXIT(
        {
            io::reset_streams();
            int fd = ::dup(2);
            ::close(fd);
            io::bind_output(fd);
            io::close_output();
            std::exit(0);
        },
        ::testing::ExitedWithCode(254), "Can't write to standard output: Bad file descriptor\n");
#endif
}

}  // namespace
}  // namespace zet
