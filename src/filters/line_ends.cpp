#include "filters/line_ends.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/lines.h"
#include "io/byte_masks.h"
#include "io/chunk_stops.h"
#include "io/progress.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// The chunk loops run while a chunk of 64 bytes and the 64 after it lie in the
// block: the copy behind a stop, or the next chunk's mask, may reach into them.
constexpr std::ptrdiff_t chunk_and_next = 2 * 64;

// A block of input waits for a flush of the output when less room than this is
// left, so that it is not taken in slivers.
constexpr std::size_t least_output_room = 4096;

// What the chunk loops leave to the loops of memchr at the end of a block.
struct Cursors {
    const std::uint8_t* from;
    std::uint8_t* out;
    long count;  // ticks
};

// dos_unix 64 bytes at a time, while the follower of a CR and the copy behind
// it lie in the block: a CR before LF goes, any other CR stays with its
// follower, unexamined.
struct DropCrsBeforeLfs {
    template <class Masks>
    static Cursors run(Cursors at, const std::uint8_t* end);
};

template <class Masks>
Cursors DropCrsBeforeLfs::run(Cursors at, const std::uint8_t* end) {
    while (end - at.from >= chunk_and_next) {
        auto after = io::copy_around_stops(
            {at.from, at.out}, Masks::equal_to(at.from, '\r'),
            [&](const std::uint8_t* cr, std::uint8_t* to) -> io::AfterStop {
                ++at.count;
                if (cr[1] == '\n') return {cr + 1, to};
                to[1] = cr[1];  // past the chunk's copy when the CR ends the chunk
                return {cr + 2, to + 2};
            });
        at.from = after.in;
        at.out = after.out;
    }
    return at;
}

// unix_dos 64 bytes at a time, while the copy behind an LF lies in the block.
struct AddCrsBeforeLfs {
    template <class Masks>
    static Cursors run(Cursors at, const std::uint8_t* end);
};

template <class Masks>
Cursors AddCrsBeforeLfs::run(Cursors at, const std::uint8_t* end) {
    while (end - at.from >= chunk_and_next) {
        auto after = io::copy_around_stops(
            {at.from, at.out}, Masks::equal_to(at.from, '\n'),
            [&](const std::uint8_t* lf, std::uint8_t* to) -> io::AfterStop {
                ++at.count;
                to[0] = '\r';
                to[1] = '\n';
                return {lf + 1, to + 2};
            });
        at.from = after.in;
        at.out = after.out;
    }
    return at;
}

// The bytes of a 64-byte chunk whose bit in nuls is clear, in order, at out;
// gives out moved past them. Text without NULs is one copy; UTF-16 text of
// the first 256 characters, every other byte NUL, packs its 16-bit lanes to
// bytes; a few NULs cost a copy each, as in drop_crs_before_lfs; any other mask
// goes by 16-byte lanes, packed where they hold UTF-16 of that kind and else a
// store per byte with no branch. The input must hold 64 bytes beyond the chunk.
// Far faster on UTF-16 text than memchr and memcpy per kept byte
// (docs/benchmarks.md).
std::uint8_t* drop_nuls(const std::uint8_t* chunk, std::uint64_t nuls, std::uint8_t* out) {
    if (nuls == 0) {
        std::memcpy(out, chunk, 64);
        return out + 64;
    }
    constexpr std::uint64_t odd_bytes = 0xaaaaaaaaaaaaaaaa, even_bytes = odd_bytes >> 1;
    if (nuls == odd_bytes || nuls == even_bytes) {
        auto pairs = [&](int k) {
            io::Bytes16 x = io::load16(chunk + 16 * k);
            return nuls == odd_bytes ? x : io::high_bytes_down(x);
        };
        // Each 16-bit lane holds one byte below 256: the pack keeps it exactly.
        io::store16(out, io::pack_pairs(pairs(0), pairs(1)));
        io::store16(out + 16, io::pack_pairs(pairs(2), pairs(3)));
        return out + 32;
    }
    if (std::popcount(nuls) <= 4) {
        auto drop = [](const std::uint8_t* nul, std::uint8_t* to) { return io::AfterStop{nul + 1, to}; };
        return io::copy_around_stops({chunk, out}, nuls, drop).out;
    }
    for (int lane = 0; lane < 4; ++lane, chunk += 16) {
        auto lane_nuls = static_cast<std::uint16_t>(nuls >> 16 * lane);
        if (lane_nuls == 0xaaaa || lane_nuls == 0x5555) {  // eight characters below 256
            io::Bytes16 pairs = io::load16(chunk);
            if (lane_nuls == 0x5555) pairs = io::high_bytes_down(pairs);
            io::store8(out, io::pack_pairs(pairs, pairs));
            out += 8;
            continue;
        }
        for (int k = 0; k < 16; ++k) {
            *out = chunk[k];
            out += (lane_nuls >> k & 1) ^ 1;
        }
    }
    return out;
}

struct NulCursors {
    const std::uint8_t* from;
    std::uint8_t* out;
};

// A chunk without NULs hands over to memchr and one copy up to the next NUL,
// so text with few NULs or none goes as fast as a copy.
struct DropNulsByChunks {
    template <class Masks>
    static NulCursors run(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t* out);
};

template <class Masks>
NulCursors DropNulsByChunks::run(const std::uint8_t* from, const std::uint8_t* end,
                                 std::uint8_t* out) {
    while (end - from >= chunk_and_next) {
        std::uint64_t nuls = Masks::equal_to(from, 0);
        if (nuls != 0) {
            out = drop_nuls(from, nuls, out);
            from += 64;
            continue;
        }
        const std::uint8_t* nul = find(from + 64, end, 0);
        std::memcpy(out, from, static_cast<std::size_t>(nul - from));
        out += nul - from;
        from = nul;
    }
    return {from, out};
}

// dos_unix with memchr to each CR, up to end or a CR that is the last byte
// before end, where from is left. Out of line: inlined into dos_unix, it cost
// the chunk loop's code more instructions.
[[gnu::noinline]] Cursors drop_crs_to_end(Cursors at, const std::uint8_t* end) {
    for (;;) {
        const std::uint8_t* cr = find(at.from, end, '\r');
        std::memcpy(at.out, at.from, static_cast<std::size_t>(cr - at.from));
        at.out += cr - at.from;
        if (cr + 1 >= end) {  // no CR, or one whose follower comes later
            at.from = cr;
            return at;
        }
        ++at.count;
        if (cr[1] == '\n') {
            *at.out++ = '\n';
        } else {
            *at.out++ = '\r';
            *at.out++ = cr[1];
        }
        at.from = cr + 2;
    }
}

// The CR that ends an input block, its follower read on its own; false at the
// end of the input.
bool drop_cr_across_blocks() {
    io::consume(1);
    int follower = io::get_byte();
    if (follower == '\n') {
        io::put_byte('\n');
    } else {
        io::put_byte('\r');
        if (follower != io::end_of_input) io::put_byte(static_cast<std::uint8_t>(follower));
    }
    io::progress_ticks(1);
    return follower != io::end_of_input;
}

}  // namespace

// Each CR and the byte after it (its follower) form a group: CR LF gives LF, a
// CR at the end of the input stays, any other follower is written after the CR
// unexamined, so CR CR LF stays CR CR LF. One tick per group, none per bare LF.
//
// Performance-critical: up to a write of output at a time with local cursors;
// the output is never longer than the input. Chunks of 64 bytes with a mask of
// the CRs, and memchr to the next CR near the block's end, rather than memchr
// and a copy per line (docs/benchmarks.md).
void dos_unix() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        std::size_t size = std::min(block.size(), io::write_size);
        const std::uint8_t* end = block.data() + size;
        std::uint8_t* room = io::output_room(size);
        auto [from, out, groups] =
            drop_crs_to_end(io::run_with_widest_masks<DropCrsBeforeLfs>(Cursors{block.data(), room, 0}, end), end);
        io::output.pos = out;
        io::consume(static_cast<std::size_t>(from - block.data()));
        io::progress_ticks(groups);
        if (from != end && !drop_cr_across_blocks()) return;
    }
}

// Every LF becomes CR LF, with one tick; a CR already there is kept as it is.
// As much input at a time as fits twice in the room before the next write of
// output, so that each write is full: a write after each half block of input
// took a fifth more time. Chunks of 64 bytes with a mask of the LFs, memchr
// near the end.
void unix_dos() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        if (io::output_left() < least_output_room) io::flush_output();
        std::size_t room = io::output_left();
        const std::uint8_t* end = block.data() + std::min(block.size(), room / 2);
        auto [from, out, lines] =
            io::run_with_widest_masks<AddCrsBeforeLfs>(Cursors{block.data(), io::output.pos, 0}, end);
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
        io::progress_ticks(lines);
    }
}

// NUL bytes are dropped; every LF, kept, gives one tick. As much input at a
// time as fits in the room before the next write of output, so that the writes
// stay full when the output is half the input (UTF-16 text).
void nulls() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        if (io::output_left() < least_output_room) io::flush_output();
        block = block.first(std::min(block.size(), io::output_left()));
        const std::uint8_t* end = block.data() + block.size();
        if (io::spinner_on) io::progress_ticks(io::count_lf(block));
        auto [from, out] = io::run_with_widest_masks<DropNulsByChunks>(block.data(), end, io::output.pos);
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
