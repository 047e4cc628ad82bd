#include "filters/man.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "filters/bold_sequence.h"
#include "filters/lines.h"
#include "filters/tab_lines.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

// man builds a line in a window of positions [base, base + window_size). A
// line without tabs stays below position 997, but each tab may add up to
// 32767 positions, so the window slides: a position more than r behind the
// column, r being the bytes of the line still to come, can no longer change
// (each byte backs up one position at most) and is written out. The loop keeps
// col - base + r <= window_size, so only a tab can need a slide and every
// other byte is stored unchecked.
constexpr std::size_t window_size = 2048;
using LineWindow = std::array<std::uint8_t, window_size + 8>;  // 8 more for copy_run

struct Position {
    std::size_t col = 0;
    std::size_t base = 0;       // the position held in window[0]
    bool nul_stored = false;    // only then is there a NUL to look for
    bool ended = false;         // a NUL written out by a slide ended the line
};

// Writes the window's first count bytes, cut short at the first NUL; false
// when there was one.
bool write_until_nul(const LineWindow& window, std::size_t count, bool nul_stored) {
    const std::uint8_t* bytes = window.data();
    const void* nul = nul_stored ? std::memchr(bytes, 0, count) : nullptr;
    if (nul) count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes);
    io::put_bytes(bytes, count);
    return !nul;
}

// Stores the spaces of a tab, sliding the window when they reach its end.
Position store_tab(LineWindow& window, Position at, std::size_t width, std::size_t still_to_come) {
    std::size_t spaces = tab_spaces(at.col, width);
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
void overstrike(const std::uint8_t* line, std::size_t length, LineWindow& window,
                std::size_t width) {
    Position at;
    for (std::size_t i = 0; i < length;) {
        std::size_t run = copy_run(line + i, &window[at.col - at.base]);
        at.col += run;
        i += run;
        if (i == length) break;
        std::uint8_t ch = line[i++];
        if (ch == '\b') {
            // The bytes of a bold sequence before the BS were stored whole.
            if (at.col > 0) at.col -= backspace_reach(line + i - 1, line, line + length);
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

void overstrike_line(std::span<const std::uint8_t> line, std::size_t width) {
    static LineWindow window{};
    overstrike(line.data(), line.size(), window, width);
    io::put_text("\r\n");
}

// Like tabs, and a BS backs up one column, a form feed is dropped, and the line
// written is what stands before the final column, up to a NUL.
void man(std::size_t width) {
    LineWindow window{};
    auto line = [&window, width](std::span<const std::uint8_t> bytes) {
        overstrike(bytes.data(), bytes.size(), window, width);
        io::put_text("\r\n");
    };
    if (width <= widest_fast_tab)
        each_block_of_tab_lines<true>(width, line);
    else
        each_line(line);
}

}  // namespace zet::filters
