#pragma once
// The three streams of a run: the input, the output and the diagnostic stream.
//
// Input moves through 128 KiB blocks with one read(2) per block, output through
// a 128 KiB buffer written out in writes of 64 KiB, the capacity of a pipe on
// Linux: a filter that fills the pipe with one write and makes the next while
// the reader empties it never waits for the reader (docs/benchmarks.md).
// The per-byte calls below are inline: one compare and one load or store, with
// the refill and the flush out of line. Hot loops that want more take a whole
// block with input_block() and reserve output room with output_room().
//
// A read error ends the run at once with fail_reading_input() and a write error
// with fail_writing_output() (declared at the end): neither is ever taken for
// success.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace zet::io {

inline constexpr std::size_t block_size = 128 * 1024;
inline constexpr std::size_t write_size = block_size / 2;
// The fuzzing build reads smaller blocks (ZET_INPUT_BLOCK_SIZE), so that short
// inputs cross block ends too. Every size works: reads from a pipe are short.
#ifdef ZET_INPUT_BLOCK_SIZE
inline constexpr std::size_t input_block_size = ZET_INPUT_BLOCK_SIZE;
#else
inline constexpr std::size_t input_block_size = block_size;
#endif
// The input buffer holds a block, and at least what peek_input() may be asked
// for, also in the fuzzing build's small blocks.
inline constexpr std::size_t input_buffer_size =
    input_block_size > 8192 ? input_block_size : std::size_t{8192};
inline constexpr int end_of_input = -1;  // distinct from every byte value 0..255

struct Window {
    std::uint8_t* pos = nullptr;    // next byte to read or write
    std::uint8_t* limit = nullptr;  // end of the bytes read, or where a write is due
};

namespace detail {
alignas(64) inline std::uint8_t input_buffer[input_buffer_size];
alignas(64) inline std::uint8_t output_buffer[block_size];
alignas(64) inline std::uint8_t diagnostic_buffer[64 * 1024];
}  // namespace detail

inline Window input{detail::input_buffer, detail::input_buffer};
// Output beyond limit, up to the end of the buffer, goes out with the next write.
inline Window output{detail::output_buffer, detail::output_buffer + write_size};
inline Window diagnostic{detail::diagnostic_buffer,
                         detail::diagnostic_buffer + sizeof detail::diagnostic_buffer};

bool refill_input();      // false at end of input
void flush_output();      // writes what the output block holds
void flush_diagnostic();  // writes what the diagnostic block holds

// Next input byte 0..255, or end_of_input.
inline int get_byte() {
    if (input.pos == input.limit && !refill_input()) return end_of_input;
    return *input.pos++;
}

// The unread bytes of the current input block, refilled when empty; empty at
// end of input. Take what is used with consume().
inline std::span<const std::uint8_t> input_block() {
    if (input.pos == input.limit && !refill_input()) return {};
    return {input.pos, input.limit};
}
inline void consume(std::size_t count) { input.pos += count; }

// The unread input, at least count bytes of it (at most input_buffer_size)
// unless the input ends first: a look at what comes, which stays unread.
std::span<const std::uint8_t> peek_input(std::size_t count);

// Stores up to count bytes; fewer only when the input ends first.
std::size_t read_block(std::uint8_t* buffer, std::size_t count);

inline void put_byte(std::uint8_t byte) {
    if (output.pos >= output.limit) flush_output();
    *output.pos++ = byte;
}

void put_bytes_slow(const std::uint8_t* bytes, std::size_t count);
inline void put_bytes(const std::uint8_t* bytes, std::size_t count) {
    if (static_cast<std::ptrdiff_t>(count) <= output.limit - output.pos) {
        std::memcpy(output.pos, bytes, count);
        output.pos += count;
    } else {
        put_bytes_slow(bytes, count);
    }
}
inline void put_text(std::string_view text) {
    put_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Writes byte count times; a count of 0 or less writes nothing.
void put_repeated(long count, std::uint8_t byte);

// Room for at least count bytes (count <= block_size) at output.pos; the caller
// writes there and advances output.pos by what it wrote.
inline std::uint8_t* output_room(std::size_t count) {
    if (output.limit - output.pos < static_cast<std::ptrdiff_t>(count)) flush_output();
    return output.pos;
}

// The room before the next write is due, for loops that fill it; 0 when past.
inline std::size_t output_left() {
    return output.pos < output.limit ? static_cast<std::size_t>(output.limit - output.pos) : 0;
}

void put_diagnostic_slow(std::string_view text);
inline void put_diagnostic(std::string_view text) {
    if (text.size() <= static_cast<std::size_t>(diagnostic.limit - diagnostic.pos)) {
        std::memcpy(diagnostic.pos, text.data(), text.size());
        diagnostic.pos += text.size();
    } else {
        put_diagnostic_slow(text);
    }
}

// The bound file descriptors; named files take the place of 0 and 1.
void bind_input(int fd);
void bind_output(int fd);
int input_descriptor();
int output_descriptor();

// Flushes the output and closes its descriptor; a failed close is a write
// error, as the last bytes may not have reached the file.
void close_output();

// Test doubles: read from memory, collect the output and the diagnostics.
void use_memory_input(std::string_view bytes);
void capture_output(std::string* sink);
void capture_diagnostic(std::string* sink);
// Back to fds 0, 1 and 2 with empty buffers: a bound descriptor above 2 is
// closed, and what the buffers held is dropped.
void reset_streams();

}  // namespace zet::io

namespace zet {

// What a failed read or write of the bound streams calls: "Can't read input
// file" (255) or "Can't write to output file" (254), with the system's reason
// (io/system_error.h), and the run ends at once.
// Declared here and defined by the reporter (run/report.cpp), which sits above
// io: io includes nothing of it, and the failure needs no hook to be set.
[[noreturn]] void fail_reading_input(int reason);
[[noreturn]] void fail_writing_output(int reason);

}  // namespace zet
