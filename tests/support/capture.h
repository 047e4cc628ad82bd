#pragma once
// Runs one transformation in-process on bytes in memory and collects its
// output and its diagnostics (the spinner), from a fresh run (reset_run) and
// leaving one behind.

#include <string>
#include <string_view>

#include "cli/reset_run.h"
#include "io/progress.h"
#include "io/streams.h"
#include "run/settings.h"

namespace zet::testing {

struct Captured {
    std::string out;
    std::string diag;
};

template <class Transformation>
Captured capture(std::string_view input, Transformation&& transformation, bool verbose = false) {
    Captured captured;
    cli::reset_run();
    io::use_memory_input(input);
    io::capture_output(&captured.out);
    io::capture_diagnostic(&captured.diag);
    settings.verbose = verbose;
    io::spinner_on = verbose;
    transformation();
    io::flush_output();
    io::flush_diagnostic();
    cli::reset_run();
    return captured;
}

// n spinner ticks from the start of a run: "\\\b|\b/\b-\b..."
inline std::string ticks(int n) {
    static constexpr char spinner[] = {'-', '\\', '|', '/'};
    std::string shown;
    for (int i = 1; i <= n; ++i) {
        shown += spinner[i % 4];
        shown += '\b';
    }
    return shown;
}

}  // namespace zet::testing
