#pragma once
// Tables of cases for the filters: input, output and spinner ticks at a
// width, each run verbose and quiet.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/settings.h"
#include "support/capture.h"

namespace zet::filters {

struct LineCase {
    const char* name;
    std::string input;
    std::string output;
    int ticks;  // spinner ticks the run gives
};

inline void check_lines(void (*transformation)(), std::int16_t width,
                        const std::vector<LineCase>& cases) {
    auto run = [&] {
        settings.width = width;
        transformation();
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto verbose = testing::capture(c.input, run, true);
        EXPECT_EQ(verbose.out, c.output);
        EXPECT_EQ(verbose.diag, testing::ticks(c.ticks));
        auto quiet = testing::capture(c.input, run, false);
        EXPECT_TRUE(quiet.out == c.output);
        EXPECT_EQ(quiet.diag, "");
    }
}

}  // namespace zet::filters
