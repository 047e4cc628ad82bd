#pragma once
// The argument walk: each argument, lowercased, acts by its first two characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace zet::cli {

// Only A-Z change.
std::string lowercase(std::string_view text);

// Leading whitespace, one optional sign, decimal digits up to the first other
// byte (none gives 0); reduced to its low 16 bits as a signed number, then made
// non-negative, as a 16-bit value (so -32768 stays -32768).
std::int16_t parse_number(std::string_view text);

// The transformation a two-character key selects, or 0.
std::int16_t transformation_for_key(std::string_view key);

// Walks argv[1..argc-1] into the settings, opening the files as they are named.
// Ends the process on a failure or on a request for the usage text or banner.
void read_arguments(int argc, char** argv);

}  // namespace zet::cli
