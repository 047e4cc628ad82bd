#pragma once
// What the -u forms of fold, tabs and man share: the lines of the input, whose
// parts never end inside a sequence, and the characters of a line with the
// columns they take on screen.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "filters/chunk_characters.h"
#include "filters/lines.h"
#include "filters/tab_lines.h"
#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"
#include "io/unicode.h"
#include "io/utf8.h"

namespace zet::filters {

// One character of a line: a valid sequence, an ASCII byte, or a byte that
// begins no valid sequence (which counts one column, as in the byte form).
struct Unit {
    std::size_t length;  // its bytes
    io::ScreenClass kind;
};

inline Unit unit_at(const std::uint8_t* p, const std::uint8_t* end) {
    if (*p < 0x80) return {1, io::ScreenClass::narrow};
    std::size_t length = io::sequence_length(p, end);
    if (length == 0) return {1, io::ScreenClass::narrow};
    return {length, io::screen_class(io::decode_sequence(p, length))};
}

inline bool has_byte_from_128(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* end = p + bytes.size();
    for (; end - p >= 64; p += 64)
        if (io::bytes_from_128(p)) return true;
    for (; p < end; ++p)
        if (*p >= 128) return true;
    return false;
}

// The bytes at the end of [begin, end) that begin a valid sequence and lack
// some of its continuation bytes: 0 to 3.
inline std::size_t cut_sequence_at_end(const std::uint8_t* begin, const std::uint8_t* end) {
    for (std::size_t k = 1; k <= 3 && k <= static_cast<std::size_t>(end - begin); ++k) {
        const std::uint8_t* lead = end - k;
        if (*lead < 0xc0) continue;
        // Completed with the smallest continuation bytes the lead allows.
        std::uint8_t probe[4] = {0x80, 0x80, 0x80, 0x80};
        std::memcpy(probe, lead, k);
        if (k == 1 && lead[0] == 0xe0) probe[1] = 0xa0;
        if (k == 1 && lead[0] == 0xf0) probe[1] = 0x90;
        return io::sequence_length(probe, probe + 4) > k ? k : 0;
    }
    return 0;
}

// The end of the first part of a line at line_in longer than 997 bytes,
// which never lies inside a sequence; past end when the part goes on beyond
// it.
inline const std::uint8_t* utf8_part_end(const std::uint8_t* line_in, const std::uint8_t* end) {
    const std::uint8_t* bytes_end = line_in + longest_part;
    if (bytes_end > end) return bytes_end;
    return bytes_end - cut_sequence_at_end(line_in, bytes_end);
}

// The columns of [p, end), a row of whole characters: ASCII 64 bytes at a
// time, from a mask.
inline std::size_t columns_of_text(const std::uint8_t* p, const std::uint8_t* end) {
    std::size_t columns = 0;
    for (;;) {
        if (end - p >= 64) {
            std::uint64_t high = io::bytes_from_128(p);
            auto ascii = high ? static_cast<std::size_t>(std::countr_zero(high)) : 64;
            columns += ascii;
            p += ascii;
            if (ascii == 64) continue;
        } else {
            while (p < end && *p < 128) {
                ++p;
                ++columns;
            }
            if (p == end) return columns;
        }
        Unit unit = unit_at(p, end);
        columns += columns_of(unit.kind);
        p += unit.length;
    }
}

// The first byte from 128 on in [p, end), or end.
inline const std::uint8_t* first_from_128(const std::uint8_t* p, const std::uint8_t* end) {
    for (; end - p >= 64; p += 64)
        if (std::uint64_t high = io::bytes_from_128(p)) return p + std::countr_zero(high);
    while (p < end && *p < 128) ++p;
    return p;
}

// The start of the line of the first byte from 128 on in [from, to), where
// from begins a line: the lines before it are ASCII, which the byte forms of
// tabs and man write as their -u forms do.
inline const std::uint8_t* ascii_lines_end(const std::uint8_t* from, const std::uint8_t* to) {
    return after_last_lf(from, first_from_128(from, to));
}

// The unlike of each_utf8_line when its fast lines take every line.
inline constexpr auto every_line = [](const std::uint8_t*, const std::uint8_t* end) { return end; };

// The LFs of a block 64 bytes at a time: one mask per chunk, however many
// lines it holds, in place of a search per line where the masks are vector
// compares.
class LfSearch {
  public:
    LfSearch(const std::uint8_t* begin, const std::uint8_t* end) : chunk_(begin), end_(end) { load(); }

    // The first LF of [from, limit), or limit; from never goes back.
    const std::uint8_t* next(const std::uint8_t* from, const std::uint8_t* limit) {
        if constexpr (!vector_masks) return find(from, limit, '\n');
        for (;;) {
            from = std::max(from, chunk_);
            if (from >= limit) return limit;
            if (end_ - chunk_ < 64) return find(from, limit, '\n');
            if (from - chunk_ >= 64) {
                chunk_ += (from - chunk_) / 64 * 64;
                load();
                continue;
            }
            if (std::uint64_t after = lfs_ & ~std::uint64_t{0} << (from - chunk_))
                return std::min(chunk_ + std::countr_zero(after), limit);
            chunk_ += 64;
            load();
        }
    }

  private:
    void load() {
        if (end_ - chunk_ >= 64) lfs_ = io::bytes_equal_to(chunk_, '\n');
    }

    const std::uint8_t* chunk_;
    const std::uint8_t* end_;
    std::uint64_t lfs_ = 0;
};

// The lines of each_utf8_line that go on beyond their block, and the parts of
// a longer line, read into a buffer: a part that would end with the first
// bytes of a sequence cut short ends before them, and they are held for the
// next part.
template <bool cut_at_nul>
struct Utf8Parts {
    std::array<std::uint8_t, 1000 + 8> buffer{};
    std::size_t held = 0;  // the cut sequence at the start of the buffer

    // The next line or part, to kept and handle as each_utf8_line gives them.
    template <class Kept, class Handle>
    void take(Kept& kept, Handle& handle) {
        std::size_t size = held + io::read_line(buffer.data() + held, line_limit - held);
        io::progress_ticks(1);
        held = 0;
        if (size == longest_part && buffer[size - 1] != '\n')
            held = cut_sequence_at_end(buffer.data(), buffer.data() + size);
        std::uint8_t cut[3];
        std::memcpy(cut, buffer.data() + size - held, held);
        buffer[size - held] = 0;
        std::span<const std::uint8_t> line{buffer.data(), size - held};
        if (cut_at_nul) line = up_to_nul(line);
        if (kept(line))
            io::put_bytes(line.data(), line.size());
        else
            handle(line);
        std::memcpy(buffer.data(), cut, held);
    }

    // At the end of the input: the cut sequence held, a line of its own.
    template <class Handle>
    void finish(Handle& handle) {
        if (held == 0) return;
        buffer[held] = 0;
        io::progress_ticks(1);
        handle(std::span<const std::uint8_t>{buffer.data(), held});
    }
};

// The whole lines of one input block, as each_utf8_line and
// each_walked_utf8_line take them: a run of kept lines is copied once, when a
// line that is not kept, or the block's end, comes after it.
template <bool cut_at_nul>
struct Utf8BlockLines {
    std::span<const std::uint8_t> block;
    const std::uint8_t* from = block.data();
    const std::uint8_t* block_end = from + block.size();
    const std::uint8_t* end = block_end - std::min<std::size_t>(block.size(), 8);
    const std::uint8_t* unwritten = from;
    long lines = 0;
    LfSearch lfs{from, block_end};
    const std::uint8_t* nul = cut_at_nul ? find(from, block_end, 0) : block_end;

    void put_unwritten() { io::put_bytes(unwritten, static_cast<std::size_t>(from - unwritten)); }

    // The line at from to kept or handle; false when it does not lie whole in
    // the block, 8 bytes before its end.
    template <class Kept, class Handle>
    [[gnu::always_inline]] bool take(Kept& kept, Handle& handle) {
        std::size_t most = std::min(static_cast<std::size_t>(end - from), longest_part);
        const std::uint8_t* lf = lfs.next(from, from + most);
        if (lf == from + most) return false;
        std::span<const std::uint8_t> line{from, lf + 1};
        from = lf + 1;
        ++lines;
        if (cut_at_nul && nul < from) {
            line = line.first(static_cast<std::size_t>(nul - line.data()));
            nul = find(from, block_end, 0);
        } else if (kept(line)) {
            return true;
        }
        io::put_bytes(unwritten, static_cast<std::size_t>(line.data() - unwritten));
        handle(line);
        unwritten = from;
        return true;
    }

    void finish() {
        put_unwritten();
        io::consume(static_cast<std::size_t>(from - block.data()));
        io::progress_ticks(lines);
    }
};

// Gives each line of the input as each_line does, but a part of a longer line
// that would end with the first bytes of a sequence cut short ends before
// them, and they begin the next part. A line for which kept(line) holds is
// written as it is, a run of them in one copy; every other line goes to
// handle(line), which writes what it becomes. The byte after each line is
// below 27 (its LF or a NUL) and 8 more can be read, for copy_run. When fast
// is given, fast(from, to) writes the whole lines of [from, to), a stretch
// without bytes from 128 on that ends after an LF, 64 bytes before the end of
// the block, as the byte form does, and gives their number; with unlike, the
// stretch may hold bytes from 128 on, and ends before the line that
// unlike(from, end) gives, the first one the byte form would write otherwise.
// One tick per line, given once per block. With cut_at_nul, a line ends at its first NUL:
// kept and handle are given its bytes before the NUL, and the rest is dropped;
// the NULs of a block are looked for once.
template <bool cut_at_nul = false, class Kept, class Handle, class Fast = std::nullptr_t,
          class Unlike = std::nullptr_t>
void each_utf8_line(Kept&& kept, Handle&& handle, Fast&& fast = nullptr, Unlike&& unlike = nullptr) {
    constexpr bool has_fast = !std::is_same_v<std::decay_t<Fast>, std::nullptr_t>;
    static_assert(!(cut_at_nul && has_fast), "the fast lines would pass NULs by");
    Utf8Parts<cut_at_nul> parts;
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return parts.finish(handle);
        if (parts.held == 0) {
            Utf8BlockLines<cut_at_nul> at{block};
            const std::uint8_t* next_high = at.from;  // where the fast lines end, once looked for
            do {
                if constexpr (has_fast) {
                    if (at.from >= next_high && block.size() > 64) {
                        if constexpr (std::is_same_v<std::decay_t<Unlike>, std::nullptr_t>)
                            next_high = first_from_128(at.from, at.block_end);
                        else
                            next_high = unlike(at.from, at.block_end);
                        const std::uint8_t* stop =
                            after_last_lf(at.from, std::min(next_high, at.block_end - 64));
                        if (stop > at.from) {
                            at.put_unwritten();
                            at.lines += fast(at.from, stop);
                            at.from = at.unwritten = stop;
                        }
                    }
                }
            } while (at.take(kept, handle));
            at.finish();
        }
        parts.take(kept, handle);
    }
}

// each_utf8_line with cut_at_nul, but whole lines of a block go first to
// walk(from, end, nul), as in each_walked_line: it writes the output of the
// lines from `from` on, as far as it can, and gives a Walked. From a stop for
// a NUL, the lines up to the one that holds it go one by one to kept and
// handle, and then the walk goes on; a stop for a long line leaves it to the
// parts of Utf8Parts.
template <class Walk, class Kept, class Handle>
void each_walked_utf8_line(Walk&& walk, Kept&& kept, Handle&& handle) {
    Utf8Parts<true> parts;
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return parts.finish(handle);
        if (parts.held == 0) {
            Utf8BlockLines<true> at{block};
            const std::uint8_t* walk_after = at.from;  // the walk goes on once a line ends beyond it
            for (;;) {
                if (at.from >= walk_after) {
                    at.put_unwritten();
                    Walked walked = walk(at.from, at.block_end, at.nul);
                    at.lines += walked.lines;
                    at.from = at.unwritten = walked.from;
                    if (walked.stop == WalkStop::room) {
                        io::flush_output();
                        continue;
                    }
                    walk_after = walked.stop == WalkStop::nul ? at.nul + 1 : at.block_end + 1;
                }
                if (!at.take(kept, handle)) break;
            }
            at.finish();
        }
        parts.take(kept, handle);
    }
}

}  // namespace zet::filters
