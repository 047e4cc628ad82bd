#pragma once
// --in-place: each named file replaced by its conversion, one after another.

#include <string>
#include <vector>

namespace zet::cli {

struct NamedFile {
    std::string name;      // lowercased, as every argument is
    std::string as_typed;  // read first when a file has exactly this name
};

// The names after --in-place, gathered by the argument walk.
inline std::vector<NamedFile> in_place_names;

// Converts and replaces each file of in_place_names, reporting one line for
// each, and ends the process: status 0 when every file was converted, unchanged
// or skipped, otherwise the status of the first failure.
[[noreturn]] void run_in_place();

}  // namespace zet::cli
