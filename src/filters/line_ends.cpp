#include "filters/line_ends.h"

#include <algorithm>
#include <cstring>

#include "cli/settings.h"
#include "io/progress.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// Offset of the first byte equal to ch in block, or block.size().
std::size_t find(std::span<const std::uint8_t> block, std::uint8_t ch) {
    const void* hit = std::memchr(block.data(), ch, block.size());
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - block.data())
               : block.size();
}

void tick_per_lf(std::span<const std::uint8_t> bytes) {
    for (auto lines = std::count(bytes.begin(), bytes.end(), '\n'); lines > 0; --lines)
        io::progress_tick();
}

}  // namespace

// Each CR and the byte after it (its follower) form a group: CR LF gives LF, a
// CR at the end of the input stays, any other follower is written after the CR
// unexamined, so CR CR LF stays CR CR LF. One tick per group, none per bare LF.
// Runs between CRs are copied whole (memchr, then one copy).
void dos_unix() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        std::size_t run = find(block, '\r');
        io::put_bytes(block.data(), run);
        if (run == block.size()) {
            io::consume(run);
            continue;
        }
        io::consume(run + 1);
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
void unix_dos() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        std::size_t run = find(block, '\n');
        io::put_bytes(block.data(), run);
        if (run == block.size()) {
            io::consume(run);
            continue;
        }
        io::consume(run + 1);
        io::put_text("\r\n");
        if (settings.verbose) io::progress_tick();
    }
}

// NUL bytes are dropped; every LF, kept, gives one tick.
void nulls() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        std::size_t run = find(block, 0);
        auto kept = block.first(run);
        io::put_bytes(kept.data(), kept.size());
        if (settings.verbose) tick_per_lf(kept);
        io::consume(run == block.size() ? run : run + 1);
    }
}

}  // namespace zet::filters
