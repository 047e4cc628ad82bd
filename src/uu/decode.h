#pragma once
// uuencode text, and the base64 of begin-base64 blocks, back to its bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zet::uu {

// How a decode ended: at its end line, or where it had to stop.
enum class Ending {
    end_line,     // "end", or "====" of a base64 block
    no_end_line,  // the input ended first
    short_line,   // a data line too short to fill in, and not the last one
    bad_base64,   // a line of a base64 block that is not base64
    cut_base64,   // "====" inside a group of four base64 characters
};

struct Decoded {
    Ending ending = Ending::end_line;
    std::size_t line = 0;  // the number of the line that stopped it, from 1; 0 at the end
};

// What the message says after "Can't decode line N of input file ...: ".
std::string_view reason_of(Ending ending);

// Decodes every line that passes the plausibility tests (CR LF and bare LF
// line ends alike), fills in the spaces that mailers take off the end of a data
// line, skips other lines silently, and stops at the end line or where a line
// can be neither filled in nor skipped safely.
Decoded decode();

// decode, and a run that did not reach its end line fails with its message.
void decode_or_fail();

// The four characters at group give three bytes, all stored at out (room for
// three); gives out moved on by count, 1, 2, or 3 for 3 and more.
std::uint8_t* decode_group(const std::uint8_t* group, int count, std::uint8_t* out);

}  // namespace zet::uu
