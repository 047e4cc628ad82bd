/*
 * Moves bytes between the shared input, output and diagnostic windows and what is bound behind
 * them: descriptors, or memory and strings when those are set. The header's inline calls work
 * inside the windows and come here when one runs empty or full. A refill sets both ends of the
 * input window anew, while a flush rewinds pos and leaves limit alone. This state is global and
 * unlocked, so calls from several threads must not overlap.
 */
#include "io/streams.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unistd.h>

#include "io/ascii.h"
#include "io/files.h"
#include "io/system_error.h"
#include "io/system_io.h"

namespace zet::io {
namespace {

using detail::diagnostic_buffer;
using detail::input_buffer;
using detail::output_buffer;

int input_fd = 0;
int output_fd = 1;
// Sticky: once a read has returned 0 no other is made, so a terminal is not asked again after its
// end, until an input is bound or the streams are reset.
bool input_ended = false;

// The part not yet copied to the input buffer. It is only a view, so the caller must keep the
// bytes alive until they are read.
std::string_view memory_input;
bool reading_memory = false;
std::string* output_sink = nullptr;
std::string* diagnostic_sink = nullptr;

long last_diagnostic_flush_ms = 0;

// A reader of the output that went away ends the run by SIGPIPE; any other
// failure is one to report.
[[noreturn]] void fail_writing_output_stream() {
    // Taken first, as end_if_pipe_broken() could change errno before it returns.
    int reason = last_error();
    end_if_pipe_broken(errno);
    fail_writing_output(reason);
}

// The coarse clock costs a few nanoseconds; Windows (winpthreads) lacks it.
#ifdef CLOCK_MONOTONIC_COARSE
constexpr clockid_t spinner_clock = CLOCK_MONOTONIC_COARSE;
#else
constexpr clockid_t spinner_clock = CLOCK_MONOTONIC;
#endif

long now_ms() {
    timespec ts{};
    clock_gettime(spinner_clock, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The spinner writes two bytes per line; sending them only a few times a second
// keeps it at the cost of a buffer store. Checked once per input block.
void flush_diagnostic_now_and_then() {
    if (diagnostic.pos == diagnostic_buffer) return;
    long now = now_ms();
    // After a flush at 1000 ms, a check at 1090 sends nothing and one at 1100 does.
    if (now - last_diagnostic_flush_ms >= 100) flush_diagnostic();
}

}  // namespace

bool refill_input() {
    if (input_ended) return false;
    flush_diagnostic_now_and_then();
    std::size_t got = 0;
    if (reading_memory) {
        got = std::min(memory_input.size(), input_block_size);
        // An empty view may hold a null pointer, which memcpy must not get even for 0 bytes.
        if (got > 0) std::memcpy(input_buffer, memory_input.data(), got);
        memory_input.remove_prefix(got);
    } else {
        ssize_t result = read_retrying(input_fd, input_buffer, input_block_size);
        if (result < 0) fail_reading_input(last_error());
        got = static_cast<std::size_t>(result);
    }
    input.pos = input_buffer;
    input.limit = input_buffer + got;
    if (got == 0) input_ended = true;
    return got > 0;
}

std::size_t read_block(std::uint8_t* buffer, std::size_t count) {
    std::size_t stored = 0;
    while (stored < count) {
        auto block = input_block();
        if (block.empty()) break;
        std::size_t take = std::min(block.size(), count - stored);
        std::memcpy(buffer + stored, block.data(), take);
        consume(take);
        stored += take;
    }
    return stored;
}

// Slides the unread bytes to the buffer's start and reads on behind them, which overwrites what
// earlier spans showed. With 10 bytes held and 100 asked for, the first read lands at input_buffer
// + 10 and may bring more than the 90 missing.
std::span<const std::uint8_t> peek_input(std::size_t count) {
    // Without this cap a full buffer would leave a room of 0, and the empty read would pass for
    // the end of the input.
    count = std::min(count, input_buffer_size);
    auto have = static_cast<std::size_t>(input.limit - input.pos);
    if (have >= count || input_ended) return {input.pos, input.limit};
    std::memmove(input_buffer, input.pos, have);
    while (have < count) {
        // A block at most, so that reads keep the size of a block.
        std::size_t room = std::min(input_buffer_size - have, input_block_size);
        std::size_t got = 0;
        if (reading_memory) {
            got = std::min(memory_input.size(), room);
            if (got > 0) std::memcpy(input_buffer + have, memory_input.data(), got);
            memory_input.remove_prefix(got);
        } else {
            ssize_t result = read_retrying(input_fd, input_buffer + have, room);
            if (result < 0) fail_reading_input(last_error());
            got = static_cast<std::size_t>(result);
        }
        if (got == 0) {
            input_ended = true;  // what is held is still read
            break;
        }
        have += got;
    }
    input.pos = input_buffer;
    input.limit = input_buffer + have;
    return {input.pos, input.limit};
}

void flush_output() {
    std::size_t count = static_cast<std::size_t>(output.pos - output_buffer);
    // Rewound before the write, so that a flush made while a failure is reported finds nothing to
    // send again.
    output.pos = output_buffer;
    if (count == 0) return;
    if (output_sink) {
        output_sink->append(reinterpret_cast<const char*>(output_buffer), count);
        return;
    }
    if (!write_all(output_fd, output_buffer, count)) fail_writing_output_stream();
}

// Fills the room up to each write, so that long runs go out in writes of
// write_size too; a run of a block or more goes out straight.
void put_bytes_slow(const std::uint8_t* bytes, std::size_t count) {
    // With 536 bytes left before limit, a run of 100000 is split into 536, 65536 and 33928, with a
    // flush after each of the first two; the last part stays buffered.
    if (count < block_size) {
        for (;;) {
            std::size_t part = std::min(count, output_left());
            std::memcpy(output.pos, bytes, part);
            output.pos += part;
            if (part == count) return;
            bytes += part;
            count -= part;
            flush_output();
        }
    }
    // The buffered bytes come earlier in the output, so they must go out before the run.
    flush_output();
    if (output_sink) {
        output_sink->append(reinterpret_cast<const char*>(bytes), count);
    } else if (!write_all(output_fd, bytes, count)) {
        fail_writing_output_stream();
    }
}

// A chunk is at most write_size, which fits an emptied buffer, so output_room() needs one flush at
// most. A count of 100000 becomes 65536 and then 34464.
void put_repeated(long count, std::uint8_t byte) {
    while (count > 0) {
        std::size_t chunk = std::min(static_cast<std::size_t>(count), write_size);
        std::uint8_t* room = output_room(chunk);
        std::memset(room, byte, chunk);
        output.pos += chunk;
        count -= static_cast<long>(chunk);
    }
}

void flush_diagnostic() {
    std::size_t count = static_cast<std::size_t>(diagnostic.pos - diagnostic_buffer);
    diagnostic.pos = diagnostic_buffer;
    last_diagnostic_flush_ms = now_ms();
    if (count == 0) return;
    if (diagnostic_sink) {
        diagnostic_sink->append(reinterpret_cast<const char*>(diagnostic_buffer), count);
    } else {
        write_all(2, diagnostic_buffer, count);  // nowhere left to report a failure
    }
}

// The flush keeps the texts in order and empties the buffer, so a text up to the buffer's size
// then fits; a longer one goes straight out.
void put_diagnostic_slow(std::string_view text) {
    flush_diagnostic();
    if (text.size() <= sizeof diagnostic_buffer) {
        std::memcpy(diagnostic.pos, text.data(), text.size());
        diagnostic.pos += text.size();
    } else if (diagnostic_sink) {
        diagnostic_sink->append(text);
    } else {
        write_all(2, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
}

// Takes over fd: the next bind or reset closes it if it is above 2. Unread bytes of the former
// input are dropped.
void bind_input(int fd) {
    if (input_fd > 2) ::close(input_fd);
    input_fd = fd;
    reading_memory = false;
    input_ended = false;
    input.pos = input.limit = input_buffer;
}

void bind_output(int fd) {
    // Pending bytes belong to the former descriptor, so they leave before it is closed.
    flush_output();
    if (output_fd > 2) ::close(output_fd);
    output_fd = fd;
}

int input_descriptor() { return input_fd; }
int output_descriptor() { return output_fd; }

void close_output() {
    flush_output();
    if (output_sink || output_fd < 0) return;
    int fd = output_fd;
    // Cleared before the close, so that a second call does not close a number that may by then be
    // another file's.
    output_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) fail_writing_output(last_error());  // EINTR: closed all the same
}

void use_memory_input(std::string_view bytes) {
    memory_input = bytes;
    reading_memory = true;
    input_ended = false;
    input.pos = input.limit = input_buffer;
}

// Nothing is flushed here: bytes already buffered go to whichever target is set at the next flush.
void capture_output(std::string* sink) { output_sink = sink; }
void capture_diagnostic(std::string* sink) { diagnostic_sink = sink; }

void reset_streams() {
    if (input_fd > 2) ::close(input_fd);
    // The -1 left by close_output() fails this test too, so nothing is closed twice.
    if (output_fd > 2) ::close(output_fd);
    input_fd = 0;
    output_fd = 1;
    reading_memory = false;
    input_ended = false;
    output_sink = nullptr;
    diagnostic_sink = nullptr;
    input.pos = input.limit = input_buffer;
    output.pos = output_buffer;
    output.limit = output_buffer + write_size;
    diagnostic.pos = diagnostic_buffer;
    diagnostic.limit = diagnostic_buffer + sizeof diagnostic_buffer;
}

}  // namespace zet::io
