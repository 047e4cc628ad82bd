#pragma once
// The transformations in table order, as the build reads them from the rows of
// src/cli/transformations.h (cmake/transformations.cmake, ZET_TRANSFORMATION_NAMES):
// the tests that run the built binary take the count and the names from here,
// so that a new row needs no test changed but the golden usage text.

#include <sstream>
#include <string>
#include <vector>

namespace zet::testing {

// Row i holds number i + 1.
inline std::vector<std::string> transformation_names() {
    std::istringstream joined(ZET_TRANSFORMATION_NAMES);
    std::vector<std::string> names;
    for (std::string name; joined >> name;) names.push_back(name);
    return names;
}

inline int transformation_count() { return static_cast<int>(transformation_names().size()); }

// The first number that selects no transformation.
inline int first_number_past_the_table() { return transformation_count() + 1; }

}  // namespace zet::testing
