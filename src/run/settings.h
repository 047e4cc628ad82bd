#pragma once
// The run's settings: written by the argument walk, read by the transformations.

#include <cstdint>
#include <string>

namespace zet {

struct Settings {
    std::int16_t transformation = 0;  // its row in cli/transformations.h; 0: none chosen
    std::int16_t width = 0;           // fold width, or tab width for tabs and man
    bool verbose = true;              // run report and spinner on stderr
    bool xref = true;                 // html_txt numbers links and images as footnotes
    bool utf8 = false;                // the text is UTF-8 (-u)
    std::string program_name;         // as invoked, never lowercased
    std::string input_name;           // "unknown.bin" when reading standard input
    std::string output_name;          // empty when writing standard output
    bool in_place = false;            // --in-place: each named file replaced by its conversion
    bool keep_date = false;           // --keep-date: a replaced file keeps its times
};

inline Settings settings;

}  // namespace zet
