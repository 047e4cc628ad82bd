#pragma once
// The progress spinner: "-\|/" turning in place on the diagnostic stream.

#include <cstdint>

#include "io/streams.h"

namespace zet::io {

inline std::int16_t spinner_index = 0;

// Advances the spinner and writes its character and a BS ("%c\b"). Buffered: the
// bytes reach stderr a few times a second and at exit.
inline void progress_tick() {
    static constexpr char spinner[] = {'-', '\\', '|', '/'};
    if (++spinner_index > 3) spinner_index = 0;
    const char tick[2] = {spinner[spinner_index], '\b'};
    put_diagnostic(std::string_view(tick, 2));
}

}  // namespace zet::io
