#pragma once
// Tables of cases for the filters: input, output and spinner ticks at a
// width, each run verbose and quiet.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/capture.h"

namespace zet::filters {

struct LineCase {
    const char* name;
    std::string input;
    std::string output;
    int ticks;  // spinner ticks the run gives
};

template <class Run>
void check_cases(Run run, const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto verbose = testing::capture(c.input, run, true);
        EXPECT_SAME_BYTES(verbose.out, c.output);
        EXPECT_SAME_BYTES(verbose.diag, testing::ticks(c.ticks));
        auto quiet = testing::capture(c.input, run, false);
        EXPECT_SAME_BYTES(quiet.out, c.output);
        EXPECT_EQ(quiet.diag, "");
    }
}

// The filters without a width take 0 for it.
inline void check_lines(void (*transformation)(), std::int16_t,
                        const std::vector<LineCase>& cases) {
    check_cases(transformation, cases);
}

inline void check_lines(void (*transformation)(std::size_t), std::int16_t width,
                        const std::vector<LineCase>& cases) {
    check_cases([&] { transformation(static_cast<std::size_t>(width)); }, cases);
}

}  // namespace zet::filters
