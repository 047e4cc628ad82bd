#pragma once
// The program's entry: arguments, checks, run report, one transformation, exit.

namespace zet::cli {

[[noreturn]] void run(int argc, char** argv);

}  // namespace zet::cli
