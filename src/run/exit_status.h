#pragma once
// Every exit status of the program, in one place.

namespace zet::exit_status {

inline constexpr int ok = 0;
inline constexpr int usage_requested = 1;      // usage text or banner asked for
inline constexpr int bad_input = 255;          // input cannot be opened or read
inline constexpr int bad_output = 254;         // output exists, cannot be created or written;
                                               // memory runs out
inline constexpr int zero_width = 253;
inline constexpr int extra_name = 252;         // a third file name
inline constexpr int no_transformation = 251;
inline constexpr int bad_run = 250;            // output is the input, or no such transformation
inline constexpr int undecodable = 249;        // decode found no end line, or a line it
                                               // can neither decode nor skip safely

}  // namespace zet::exit_status
