#pragma once
// The progress spinner: "-\|/" turning in place on the diagnostic stream.

#include <cstdint>

#include "io/streams.h"

namespace zet::io {

inline std::int16_t spinner_index = 0;

// Whether the ticks are written at all: the driver turns it off when the
// diagnostic stream is no terminal, so that a log gets no two bytes a line.
inline bool spinner = true;

// Advances the spinner and writes its character and a BS ("%c\b"). Buffered: the
// bytes reach stderr a few times a second and at exit.
// The two bytes come from one constant string: building them in a local array
// stalled the store-to-load forwarding and cost 16 ns a tick, a third of the
// time of ibm_iso on text of 54-byte lines.
inline void progress_tick() {
    if (!spinner) return;
    static constexpr std::string_view frames = "-\b\\\b|\b/\b";
    if (++spinner_index > 3) spinner_index = 0;
    put_diagnostic(frames.substr(2 * static_cast<std::size_t>(spinner_index), 2));
}

// count ticks at once, the bytes of count calls of progress_tick, four ticks to
// a copy: for the filters that count their lines a block at a time. With a call
// per tick ibm_iso took a fifth more time on text of 54-byte lines.
inline void progress_ticks(long count) {
    static constexpr std::string_view cycles = "-\b\\\b|\b/\b-\b\\\b|\b/\b";
    if (count <= 0 || !spinner) return;
    std::size_t first = 2 * static_cast<std::size_t>((spinner_index + 1) % 4);
    for (; count >= 4; count -= 4) put_diagnostic(cycles.substr(first, 8));
    put_diagnostic(cycles.substr(first, 2 * static_cast<std::size_t>(count)));
    spinner_index = static_cast<std::int16_t>((spinner_index + count) % 4);
}

}  // namespace zet::io
