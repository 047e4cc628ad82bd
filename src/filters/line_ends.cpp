#include "filters/line_ends.h"

#include <algorithm>
#include <cstring>

#include "cli/settings.h"
#include "io/progress.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

const std::uint8_t* find(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t ch) {
    const void* hit = std::memchr(from, ch, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const std::uint8_t*>(hit) : end;
}

}  // namespace

// Each CR and the byte after it (its follower) form a group: CR LF gives LF, a
// CR at the end of the input stays, any other follower is written after the CR
// unexamined, so CR CR LF stays CR CR LF. One tick per group, none per bare LF.
//
// Performance-critical: a block at a time with local cursors (memchr to the next
// CR, one copy of the run before it); the output of a block is never longer than
// the block. Within 1.3x of cat through a pipe here, against 1.6x for a loop of
// put_bytes and get_byte per line.
void dos_unix() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        const std::uint8_t* from = block.data();
        const std::uint8_t* end = from + block.size();
        std::uint8_t* out = io::output_room(block.size());
        long groups = 0;
        for (;;) {
            const std::uint8_t* cr = find(from, end, '\r');
            std::memcpy(out, from, static_cast<std::size_t>(cr - from));
            out += cr - from;
            if (cr + 1 >= end) {  // no CR, or one whose follower is in the next block
                from = cr;
                break;
            }
            ++groups;
            if (cr[1] == '\n') {
                *out++ = '\n';
            } else {
                *out++ = '\r';
                *out++ = cr[1];
            }
            from = cr + 2;
        }
        io::output.pos = out;
        io::consume(static_cast<std::size_t>(from - block.data()));
        if (settings.verbose) io::progress_ticks(groups);
        if (from == end) continue;

        io::consume(1);  // the CR that ends the block
        int follower = io::get_byte();
        if (follower == '\n') {
            io::put_byte('\n');
        } else {
            io::put_byte('\r');
            if (follower != io::end_of_input) io::put_byte(static_cast<std::uint8_t>(follower));
        }
        if (settings.verbose) io::progress_tick();
        if (follower == io::end_of_input) return;
    }
}

// Every LF becomes CR LF, with one tick; a CR already there is kept as it is.
// Half a block of input at a time, so that its output always fits one block.
void unix_dos() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        const std::uint8_t* from = block.data();
        const std::uint8_t* end = from + std::min(block.size(), io::block_size / 2);
        std::uint8_t* out = io::output_room(2 * static_cast<std::size_t>(end - from));
        long lines = 0;
        for (;;) {
            const std::uint8_t* lf = find(from, end, '\n');
            std::memcpy(out, from, static_cast<std::size_t>(lf - from));
            out += lf - from;
            if (lf == end) break;
            ++lines;
            *out++ = '\r';
            *out++ = '\n';
            from = lf + 1;
        }
        io::output.pos = out;
        io::consume(static_cast<std::size_t>(end - block.data()));
        if (settings.verbose) io::progress_ticks(lines);
    }
}

// NUL bytes are dropped; every LF, kept, gives one tick.
void nulls() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        const std::uint8_t* from = block.data();
        const std::uint8_t* end = from + block.size();
        std::uint8_t* out = io::output_room(block.size());
        if (settings.verbose) io::progress_ticks(std::count(from, end, '\n'));
        for (;;) {
            const std::uint8_t* nul = find(from, end, 0);
            std::memcpy(out, from, static_cast<std::size_t>(nul - from));
            out += nul - from;
            if (nul == end) break;
            from = nul + 1;
        }
        io::output.pos = out;
        io::consume(block.size());
    }
}

}  // namespace zet::filters
