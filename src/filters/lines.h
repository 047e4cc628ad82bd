#pragma once
// What the line filters share: the walk over the lines of the input, the line
// limit, the end of a line's text, and the copy of runs that tabs and man need
// not look at.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"

namespace zet::filters {

// read_line with this limit stores at most 997 bytes and a NUL after them.
inline constexpr std::size_t line_limit = 998;
inline constexpr std::size_t longest_part = line_limit - 1;
using LineBuffer = std::array<std::uint8_t, line_limit>;

inline const std::uint8_t* find(const std::uint8_t* from, const std::uint8_t* end,
                                std::uint8_t ch) {
    const void* hit = std::memchr(from, ch, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const std::uint8_t*>(hit) : end;
}

// The size of the line at from as read_line would store it, when it lies whole
// before end: up to its LF, or 997 bytes of a longer line. 0 when it may go on
// beyond end.
inline std::size_t whole_line(const std::uint8_t* from, const std::uint8_t* end) {
    std::size_t most = std::min(static_cast<std::size_t>(end - from), longest_part);
    const std::uint8_t* lf = find(from, from + most, '\n');
    if (lf < from + most) return static_cast<std::size_t>(lf - from) + 1;
    return most == longest_part ? most : 0;
}

// Just after the last LF in [from, to), or from when there is none; 64 bytes
// at a time from the back.
inline const std::uint8_t* after_last_lf(const std::uint8_t* from, const std::uint8_t* to) {
    while (to - from >= 64) {
        if (std::uint64_t lfs = io::bytes_equal_to(to - 64, '\n'))
            return to - 64 + (63 - std::countl_zero(lfs)) + 1;
        to -= 64;
    }
    while (to > from && to[-1] != '\n') --to;
    return to;
}

// The bytes read before the first NUL: fold, leading and trailing end a line
// there, line end included.
inline std::span<const std::uint8_t> up_to_nul(std::span<const std::uint8_t> line) {
    const void* nul = std::memchr(line.data(), 0, line.size());
    if (!nul) return line;
    auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - line.data());
    return line.first(length);
}

// The lines of one input block, as each_text_line and each_walked_line take
// them: the kept ones stay in a run, not yet copied; each other one goes to
// handle at once.
template <class Kept, class Handle>
struct BlockLines {
    Kept& kept;
    Handle& handle;
    std::span<const std::uint8_t> block;
    const std::uint8_t* from = block.data();
    const std::uint8_t* end = block.data() + block.size();
    const std::uint8_t* nul = find(from, end, 0);  // the first NUL from `from` on, or end
    const std::uint8_t* unwritten = from;          // the kept lines not yet copied
    long lines = 0;

    // The line from `from` to next.
    [[gnu::always_inline]] void take(const std::uint8_t* next) {
        std::span<const std::uint8_t> line{from, next};
        from = next;
        ++lines;
        if (nul >= from && kept(line)) return;
        if (unwritten < line.data())
            io::put_bytes(unwritten, static_cast<std::size_t>(line.data() - unwritten));
        unwritten = from;
        if (nul >= from) {
            unwritten = handle(line);
            return;
        }
        auto text = up_to_nul(line);
        const std::uint8_t* rest = handle(text);
        io::put_bytes(rest, static_cast<std::size_t>(text.data() + text.size() - rest));
        nul = find(from, end, 0);
    }

    // The lines left whole in the block, their ticks, and then the line that
    // goes on beyond it, read into buffer.
    void finish(LineBuffer& buffer) {
        while (std::size_t size = whole_line(from, end)) take(from + size);
        io::put_bytes(unwritten, static_cast<std::size_t>(from - unwritten));
        io::consume(static_cast<std::size_t>(from - block.data()));
        io::progress_ticks(lines);
        if (from == end) return;
        auto line = up_to_nul({buffer.data(), io::read_line(buffer.data(), line_limit)});
        io::progress_ticks(1);
        const std::uint8_t* rest = kept(line) ? line.data() : handle(line);
        io::put_bytes(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
    }
};

// Gives each line of the input, exactly as read_line (limit 998) delivers it
// and cut short at its first NUL, to the filter. A line for which kept(text)
// holds is written as it is: a run of such lines goes out in one copy. For
// every other line handle(text) writes what it becomes, or what comes before
// the rest that goes out as it stands, and gives where that rest begins (the
// end of text when it wrote all): the rest joins the next run. A line that
// lies whole in the input block is taken there, in place; one that goes on
// beyond the block is read into a buffer. The LFs of each 64 bytes come from one mask and
// the NULs of a block are looked for once, not once per line. One tick per
// line, given once per block.
//
// Performance-critical: lines in place, runs of kept lines in one copy, the
// LFs of 64 bytes from one mask rather than a memchr per line, and leading
// gives the rest of an indented line back to the run instead of copying it on
// its own; a copy of each line through a buffer took twice the time
// (docs/benchmarks.md).
template <class Kept, class Handle>
void each_text_line(Kept&& kept, Handle&& handle) {
    LineBuffer buffer;
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        BlockLines<Kept, Handle> at{kept, handle, block};
        for (const std::uint8_t* chunk = at.from; at.end - chunk >= 64; chunk += 64) {
            for (std::uint64_t lfs = io::bytes_equal_to(chunk, '\n'); lfs; lfs &= lfs - 1) {
                const std::uint8_t* lf = chunk + std::countr_zero(lfs);
                while (lf - at.from >= static_cast<std::ptrdiff_t>(longest_part))
                    at.take(at.from + longest_part);
                at.take(lf + 1);
            }
        }
        at.finish(buffer);
    }
}

// Why a filter's walk over whole lines (each_walked_line) stopped.
enum class WalkStop {
    block_end,   // fewer than walk_reach bytes of the block are left
    room,        // the output has reached output.limit: a write is due
    nul,         // a NUL lies in the next chunk
    long_line,   // the line goes on beyond longest_part, or is one the walk leaves to handle
};

// Where a walk stopped: always at the start of a line, its output all written.
struct Walked {
    const std::uint8_t* from;
    long lines;
    WalkStop stop;
};

// A walk reads chunks of 64 bytes while this many bytes of the block are left
// from the chunk's start: the copy of 64 bytes behind an LF stays in the block.
inline constexpr std::ptrdiff_t walk_reach = 2 * 64;

// A walk writes its output while the output is short of output.limit, and a
// chunk's output, with the copies of 64 bytes past it, reaches less than this
// beyond it: the room that the buffer has past output.limit.
inline constexpr std::ptrdiff_t walk_overrun = 8 * 64;
static_assert(io::block_size - io::write_size >= walk_overrun);

// Like each_text_line, but whole lines go first to walk(from, end, nul): it
// writes the output of the lines from `from` on, as far as it can, and gives a
// Walked. From a stop for a NUL or a long line, the lines up to that NUL, or up
// to the end of that line, go one by one to kept and handle; then the walk goes
// on. nul is the first NUL of the block at or after from, or end.
template <class Walk, class Kept, class Handle>
void each_walked_line(Walk&& walk, Kept&& kept, Handle&& handle) {
    LineBuffer buffer;
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        BlockLines<Kept, Handle> at{kept, handle, block};
        for (;;) {
            io::put_bytes(at.unwritten, static_cast<std::size_t>(at.from - at.unwritten));
            Walked walked = walk(at.from, at.end, at.nul);
            at.lines += walked.lines;
            at.from = at.unwritten = walked.from;
            if (walked.stop == WalkStop::block_end) break;
            if (walked.stop == WalkStop::room) {
                io::flush_output();
                continue;
            }
            const std::uint8_t* past = walked.stop == WalkStop::nul ? at.nul : at.from;
            std::size_t size = 0;
            do {
                size = whole_line(at.from, at.end);
                if (size != 0) at.take(at.from + size);
            } while (size != 0 && (at.from <= past || at.from[-1] != '\n'));
            if (size == 0) break;
        }
        at.finish(buffer);
    }
}

// The spaces of a tab at col, from 1 to width: to the next tab stop. For the
// usual widths, powers of two, a mask stands for the division.
inline std::size_t tab_spaces(std::size_t col, std::size_t width) {
    std::size_t past_stop = (width & (width - 1)) == 0 ? col & (width - 1) : col % width;
    return width - past_stop;
}

// Ctrl-Z, the DOS end-of-file mark: tabs and man end a line's text there.
inline constexpr std::uint8_t ctrl_z = 26;

// The bytes that end the text of a line for tabs and man.
inline bool is_end_byte(std::uint8_t ch) { return ch == '\n' || ch == '\r' || ch == ctrl_z; }

// Every byte that tabs and man look at (TAB, BS, FF, LF, CR, Ctrl-Z) is below
// this, and so is the NUL that read_line stores after the bytes read.
inline constexpr std::uint8_t stop_byte_limit = ctrl_z + 1;

// copy_run moves a word at a time, and so reads and writes up to a word past
// the stop.
inline constexpr std::size_t copy_run_overrun = sizeof(std::uint64_t);

// Copies the bytes from `from` on up to the first byte below stop_byte_limit to
// `to` and gives their count; reads and writes up to copy_run_overrun bytes
// beyond them. A word at a time: much less time than a test per byte
// (docs/benchmarks.md).
inline std::size_t copy_run(const std::uint8_t* from, std::uint8_t* to) {
    for (std::size_t done = 0;; done += copy_run_overrun) {
        std::memcpy(to + done, from + done, copy_run_overrun);
        if (std::uint64_t below = io::word_bytes_below(io::load_word(from + done), stop_byte_limit))
            return done + static_cast<std::size_t>(std::countr_zero(below)) / 8;
    }
}

// A line buffer with room for copy_run to read beyond the NUL after a line.
using RunLineBuffer = std::array<std::uint8_t, line_limit + copy_run_overrun>;

// Gives each line of the input, exactly as read_line (limit 998) delivers it,
// to handle(line), for tabs and man: NUL is a byte like any other there. The
// byte after the line is a byte below stop_byte_limit (its LF or the NUL
// read_line stores), and copy_run_overrun more bytes can be read beyond it. A
// line that lies whole in the input block and ends in LF that many bytes before
// the block's end is taken in place; every other line is read into a buffer.
// One tick per line, given once per block.
template <class Handle>
void each_line(Handle&& handle) {
    RunLineBuffer buffer{};  // zeroed: copy_run reads beyond the bytes read
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        const std::uint8_t* from = block.data();
        const std::uint8_t* end =
            from + block.size() - std::min<std::size_t>(block.size(), copy_run_overrun);
        long lines = 0;
        for (;;) {
            std::size_t most = std::min(static_cast<std::size_t>(end - from), longest_part);
            const std::uint8_t* lf = find(from, from + most, '\n');
            if (lf == from + most) break;
            handle(std::span<const std::uint8_t>{from, lf + 1});
            from = lf + 1;
            ++lines;
        }
        io::consume(static_cast<std::size_t>(from - block.data()));
        io::progress_ticks(lines + 1);
        std::size_t size = io::read_line(buffer.data(), line_limit);
        handle(std::span<const std::uint8_t>{buffer.data(), size});
    }
}

}  // namespace zet::filters
