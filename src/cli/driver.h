#pragma once
// The program's entry: arguments, checks, run report, one transformation, exit.

namespace zet::cli {

[[noreturn]] void run(int argc, char** argv);

// Runs the transformation the settings choose, with its width adjustments, on
// the bound streams; a number that is no row of the table stops with the
// usage text.
void run_transformation();

}  // namespace zet::cli
