#include "filters/tabs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "cli/settings.h"
#include "filters/lines.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

bool is_end_byte(std::uint8_t ch) { return ch == '\n' || ch == '\r' || ch == 26; }

// The word's bytes in the order of a little-endian machine: the first in
// memory at the low end.
constexpr std::uint64_t first_byte_low(std::uint64_t word) {
    std::uint64_t swapped = 0;
    for (int k = 0; k < 8; ++k) swapped |= ((word >> (8 * k)) & 0xff) << (8 * (7 - k));
    return swapped;
}

// Every byte that tabs and man look at (TAB, BS, FF, LF, CR, 26) is below 27,
// and so is the NUL that read_line stores after the bytes read. Copies the
// bytes from `from` on up to the first byte below 27 to `to` and gives their
// count; reads and writes up to 8 bytes beyond them. Eight bytes at a time: on
// the benchmark texts tabs takes a fifth and man a tenth less time than with a
// test per byte.
std::size_t copy_run(const std::uint8_t* from, std::uint8_t* to) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    for (std::size_t done = 0;; done += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + done, 8);
        std::memcpy(to + done, &word, 8);
        if constexpr (std::endian::native == std::endian::big) word = first_byte_low(word);
        // Sets the high bit of the first byte below 27, and maybe of later ones.
        if (std::uint64_t below = (word - ones * 27) & ~word & highs)
            return done + static_cast<std::size_t>(std::countr_zero(below)) / 8;
    }
}

// A line buffer with room for copy_run to read beyond the NUL after a line.
using Line = std::array<std::uint8_t, 1000 + 8>;

// man builds a line in a window of positions [base, base + window_size). A
// line without tabs stays below position 997, but each tab may add up to
// 32767 positions, so the window slides: a position more than r behind the
// column, r being the bytes of the line still to come, can no longer change
// (each byte backs up one position at most) and is written out. The loop keeps
// col - base + r <= window_size, so only a tab can need a slide and every
// other byte is stored unchecked.
constexpr std::size_t window_size = 2048;
using Window = std::array<std::uint8_t, window_size + 8>;  // 8 more for copy_run

struct Position {
    std::size_t col = 0;
    std::size_t base = 0;       // the position held in window[0]
    bool nul_stored = false;    // only then is there a NUL to look for
    bool ended = false;         // a NUL written out by a slide ended the line
};

// Writes the window's first count bytes, cut short at the first NUL; false
// when there was one.
bool write_until_nul(const Window& window, std::size_t count, bool nul_stored) {
    const void* nul = nul_stored ? std::memchr(window.data(), 0, count) : nullptr;
    if (nul) count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - window.data());
    io::put_bytes(window.data(), count);
    return !nul;
}

// Stores the spaces of a tab, sliding the window when they reach its end.
Position store_tab(Window& window, Position at, std::size_t width, std::size_t still_to_come) {
    std::size_t spaces = width - at.col % width;
    while (spaces > 0) {
        std::size_t held = at.col - at.base;
        if (held + still_to_come == window_size) {
            std::size_t settled = held - still_to_come;
            if (!write_until_nul(window, settled, at.nul_stored)) {
                at.ended = true;
                return at;
            }
            std::memmove(window.data(), window.data() + settled, still_to_come);
            at.base += settled;
            held = still_to_come;
        }
        std::size_t run = std::min(spaces, window_size - held - still_to_come);
        std::memset(window.data() + held, ' ', run);
        at.col += run;
        spaces -= run;
    }
    return at;
}

// One line of man, its length bytes and the NUL after them: the last byte
// stored at a position wins. The bytes read after the end byte count as still
// to come, which only slides less.
void overstrike(const std::uint8_t* line, std::size_t length, Window& window, std::size_t width) {
    Position at;
    for (std::size_t i = 0; i < length;) {
        std::size_t run = copy_run(line + i, &window[at.col - at.base]);
        at.col += run;
        i += run;
        if (i == length) break;
        std::uint8_t ch = line[i++];
        if (ch == '\b') {
            if (at.col > 0) --at.col;
        } else if (ch == '\t') {
            at = store_tab(window, at, width, length - i);
            if (at.ended) return;
        } else if (is_end_byte(ch)) {
            break;
        } else if (ch != '\f') {
            at.nul_stored |= ch == 0;
            window[at.col++ - at.base] = ch;
        }
    }
    write_until_nul(window, at.col - at.base, at.nul_stored);
}

}  // namespace

// Every tab becomes the spaces up to the next stop; every other byte up to the
// line's end byte (LF, CR or 26) is copied and counts one column, NUL too. Each
// line, a last one without a line end too, ends with CR LF.
void tabs() {
    const auto width = static_cast<std::size_t>(settings.width);
    static constexpr std::uint8_t sixteen_spaces[] = "                ";
    Line line{};  // zeroed: copy_run reads beyond the bytes read
    while (std::size_t length = io::read_line(line.data(), line_limit)) {
        if (settings.verbose) io::progress_tick();
        // Room for the line when each byte takes at most 16 bytes there; a
        // wider tab goes through put_repeated and takes new room.
        std::uint8_t* out = io::output_room(length * 16 + 2);
        std::uint8_t* origin = out;  // column 0
        for (std::size_t i = 0; i < length;) {
            std::size_t run = copy_run(&line[i], out);
            out += run;
            i += run;
            if (i == length) break;
            std::uint8_t ch = line[i++];
            if (is_end_byte(ch)) break;
            if (ch != '\t') {
                *out++ = ch;
                continue;
            }
            std::size_t col = static_cast<std::size_t>(out - origin);
            std::size_t spaces = width - col % width;
            if (spaces <= 16) {
                std::memcpy(out, sixteen_spaces, 16);
                out += spaces;
            } else {
                io::output.pos = out;
                io::put_repeated(static_cast<long>(spaces), ' ');
                out = io::output_room((length - i) * 16 + 2);
                origin = out - col - spaces;
            }
        }
        *out++ = '\r';
        *out++ = '\n';
        io::output.pos = out;
    }
}

// Like tabs, and a BS backs up one column, a form feed is dropped, and the line
// written is what stands before the final column, up to a NUL.
void man() {
    const auto width = static_cast<std::size_t>(settings.width);
    Line line{};  // zeroed: copy_run reads beyond the bytes read
    Window window{};
    while (std::size_t length = io::read_line(line.data(), line_limit)) {
        if (settings.verbose) io::progress_tick();
        overstrike(line.data(), length, window, width);
        io::put_text("\r\n");
    }
}

}  // namespace zet::filters
