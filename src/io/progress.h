#pragma once
// The progress spinner: "-\|/" turning in place on the diagnostic stream.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/streams.h"

namespace zet::io {

// Whether the spinner turns: the driver decides it once, before the
// transformation runs, and nothing else changes it. Loops that count lines only
// for the spinner ask it first, to skip the counting.
inline bool spinner_on = false;

inline std::int16_t spinner_index = 0;

namespace detail {
inline constexpr std::size_t spinner_frames = 4, most_ticks_at_once = 128;
// The frames "-\b\\\b|\b/\b", turning, enough for most_ticks_at_once ticks from
// any of them.
inline constexpr auto spinner_turns = [] {
    std::array<char, 2 * (most_ticks_at_once + spinner_frames)> bytes{};
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        bytes[2 * i] = "-\\|/"[i % spinner_frames];
        bytes[2 * i + 1] = '\b';
    }
    return bytes;
}();
}  // namespace detail

// count ticks of the spinner, each its character and a BS ("%c\b"), while it
// is on. Buffered: the bytes reach stderr a few times a second and at exit.
// One tick, the per-line case, is one store of two bytes of constant size from
// a constant string: building them in a local array stalled the store-to-load
// forwarding. More go out up to most_ticks_at_once ticks to a copy, not a call
// per tick (docs/benchmarks.md).
inline void progress_ticks(long count) {
    if (!spinner_on || count <= 0) return;
    using detail::spinner_frames, detail::spinner_turns;
    if (count == 1) {
        spinner_index = static_cast<std::int16_t>((spinner_index + 1) % spinner_frames);
        put_diagnostic({spinner_turns.data() + 2 * static_cast<std::size_t>(spinner_index), 2});
        return;
    }
    while (count > 0) {
        auto next = static_cast<std::size_t>(spinner_index + 1) % spinner_frames;
        auto now = static_cast<std::size_t>(std::min<long>(count, detail::most_ticks_at_once));
        put_diagnostic({spinner_turns.data() + 2 * next, 2 * now});
        spinner_index = static_cast<std::int16_t>((next + now - 1) % spinner_frames);
        count -= static_cast<long>(now);
    }
}

}  // namespace zet::io
