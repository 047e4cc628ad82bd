// One transformation (ZET_FUZZ_TRANSFORMATION) on fuzzed bytes, through the
// argument walk like a command line: the first two bytes give the width, the
// third the switches (bit 0 verbose off, bit 1 xref off); the rest is the input.
//
// Checked on every input besides the sanitizers: the code page maps keep the
// length; decode(encode(x)) == x; fold lines stay within the width; html_txt
// writes what the byte-at-a-time model of its rules writes (the output and the
// spinner) and leaves no file behind in the working folder; and no
// transformation allocates with the size of its input: while it runs, the only
// allocations are the collected output and diagnostics growing (a handful,
// doubling each time). The fuzzing build reads 256-byte input blocks, so the
// inputs cross block ends.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/driver.h"
#include "cli/reset_run.h"
#include "html/html_txt_model.h"
#include "io/progress.h"
#include "io/streams.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/capture.h"
#include "uu/decode.h"

#include <sanitizer/allocator_interface.h>

namespace {

using namespace zet;

struct Run {
    std::string out;
    std::string diag;
    int status = 0;
    long allocations = 0;  // made while the transformation ran
};

long allocations_so_far = 0;
void count_allocation(const volatile void*, std::size_t) { ++allocations_so_far; }
void ignore_free(const volatile void*) {}

// Allocations that collecting out and diag may need: each string doubles its
// capacity, so about two per doubling of its size, and a few to start.
long allocations_for_growth(const Run& run) {
    auto doublings = [](std::size_t size) { return static_cast<long>(std::bit_width(size)); };
    return 16 + 2 * doublings(run.out.size()) + 2 * doublings(run.diag.size());
}

Run run(std::vector<std::string> args, std::string_view input) {
    Run result;
    Settings fresh;
    fresh.program_name = "zet";
    cli::reset_run(fresh);
    io::use_memory_input(input);
    io::capture_output(&result.out);
    io::capture_diagnostic(&result.diag);
    std::vector<char*> argv{const_cast<char*>("zet")};
    for (auto& arg : args) argv.push_back(arg.data());
    try {
        cli::read_arguments(static_cast<int>(argv.size()), argv.data());
        io::spinner_on = settings.verbose;
        long before = allocations_so_far;
        cli::run_transformation();
        io::flush_output();
        result.allocations = allocations_so_far - before;
    } catch (const Stopped& stopped) {
        result.status = stopped.status;
    }
    io::flush_diagnostic();
    io::reset_streams();  // the settings stay for the checks
    return result;
}

void require(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// Every output line is at most width bytes, CR LF aside, when no NUL hides a
// line end and the width folds at all.
void check_fold(std::string_view input, const std::string& out, int width) {
    if (width >= 997 || input.find('\0') != std::string_view::npos) return;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::size_t length = end - start;
        if (length > 0 && out[end - 1] == '\r') --length;
        require(length <= static_cast<std::size_t>(width), "fold line longer than the width");
        start = end + 1;
    }
}

std::size_t entries_in_working_folder() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
        ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    int width = static_cast<std::int16_t>(data[0] | data[1] << 8);
    std::vector<std::string> args{"t=" + std::to_string(ZET_FUZZ_TRANSFORMATION),
                                  "w=" + std::to_string(width)};
    if (data[2] & 1) args.push_back("-v");
    if (data[2] & 2) args.push_back("-x");
    if ((ZET_FUZZ_TRANSFORMATION == 5 || ZET_FUZZ_TRANSFORMATION == 6) && data[2] & 4)
        args.push_back("-u");
    std::string_view input(reinterpret_cast<const char*>(data + 3), size - 3);

    static const std::size_t entries_before = entries_in_working_folder();
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free);
    Run result = run(args, input);
    require(!hooked || result.allocations <= allocations_for_growth(result),
            "memory allocated with the size of the input");
    if (result.status == 253) return 0;  // width zero: refused before the run
    constexpr int transformation = ZET_FUZZ_TRANSFORMATION;
    // decode fails (249) on input that does not reach its end line.
    if (transformation == 8 && result.status == 249) return 0;
    require(result.status == 0, "a transformation ended with a failure status");

    if (transformation == 3 || transformation == 4)
        require(result.out.size() == input.size(), "map changed the length");
    if (transformation == 6) {
        require(entries_in_working_folder() == entries_before, "html_txt left a file behind");
        html::model::Model model(input, settings.xref, settings.utf8);
        require(result.out == model.run(), "html_txt differs from the model of its rules");
        require(result.diag == (settings.verbose ? testing::ticks(model.lines) : ""),
                "html_txt ticks differ from the model's line count");
    }
    if (transformation == 7) {
        Run back = run({"t=decode", "-v"}, result.out);
        require(back.status == 0 && back.out == input, "decode(encode(x)) != x");
        require(back.diag.empty(), "decode missed the end line of encode");
    }
    if (transformation == 9) check_fold(input, result.out, settings.width);
    return 0;
}
