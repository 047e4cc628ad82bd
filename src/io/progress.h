#pragma once
// The progress spinner: "-\|/" turning in place on the diagnostic stream.

#include <cstdint>

#include "io/streams.h"

namespace zet::io {

inline std::int16_t spinner_index = 0;

// Advances the spinner and writes its character and a BS ("%c\b"). Buffered: the
// bytes reach stderr a few times a second and at exit.
// The two bytes come from one constant string: building them in a local array
// stalled the store-to-load forwarding and cost 16 ns a tick, a third of the
// time of ibm_iso on text of 54-byte lines.
inline void progress_tick() {
    static constexpr std::string_view frames = "-\b\\\b|\b/\b";
    if (++spinner_index > 3) spinner_index = 0;
    put_diagnostic(frames.substr(2 * static_cast<std::size_t>(spinner_index), 2));
}

}  // namespace zet::io
