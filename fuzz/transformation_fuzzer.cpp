// One transformation (ZET_FUZZ_TRANSFORMATION) on fuzzed bytes, through the
// argument walk like a command line: the first two bytes give the width, the
// third the switches (bit 0 verbose off, bit 1 xref off, bit 2 -u for the
// transformations that have a UTF-8 form); the rest is the input.
//
// Checked on every input besides the sanitizers: the code page maps keep the
// length, and with -u iso_ibm takes back what ibm_iso writes and keeps each
// ASCII character in its place; decode(encode(x)) == x; fold lines stay within
// the width; nulls takes out the NULs and nothing else, and with -u turns
// UTF-16 into valid UTF-8; txt_html -u writes valid UTF-8, and fold, tabs and
// man -u keep valid UTF-8 valid (no cut inside a sequence); html_txt
// writes what the byte-at-a-time model of its rules writes (the output and the
// spinner) and leaves no file behind in the working folder; and no
// transformation allocates with the size of its input: while it runs, the only
// allocations are the collected output and diagnostics growing (a handful,
// doubling each time). The fuzzing build reads 256-byte input blocks, so the
// inputs cross block ends.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/driver.h"
#include "cli/reset_run.h"
#include "filters/nulls_utf8.h"
#include "html/html_txt_model.h"
#include "io/progress.h"
#include "io/streams.h"
#include "run/report.h"
#include "run/settings.h"
#include "support/capture.h"
#include "support/well_formed_utf8.h"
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

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t length = testing::well_formed_sequence(s, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string without_nuls(std::string_view s) {
    std::string out(s);
    std::erase(out, '\0');
    return out;
}

// iso_ibm -u writes one byte for each character and each byte that begins
// none, and an ASCII character but DEL as itself.
void check_iso_ibm_utf8(std::string_view input, const std::string& out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < input.size(); ++written) {
        std::size_t length = std::max<std::size_t>(testing::well_formed_sequence(input, i), 1);
        require(written < out.size(), "iso_ibm -u wrote fewer bytes than characters");
        if (static_cast<unsigned char>(input[i]) < 0x7f)
            require(out[written] == input[i], "iso_ibm -u moved or changed an ASCII character");
        i += length;
    }
    require(written == out.size(), "iso_ibm -u wrote more bytes than characters");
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
    constexpr int utf8_forms[] = {3, 4, 5, 6, 9, 12, 13, 14};
    if (std::ranges::count(utf8_forms, ZET_FUZZ_TRANSFORMATION) && data[2] & 4)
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

    bool utf8 = settings.utf8;
    if ((transformation == 3 || transformation == 4) && !utf8)
        require(result.out.size() == input.size(), "map changed the length");
    if (transformation == 3 && utf8) {
        require(valid_utf8(result.out), "ibm_iso -u wrote invalid UTF-8");
        Run back = run({"t=iso_ibm", "-u"}, result.out);
        std::string expected(input);
        std::replace(expected.begin(), expected.end(), '\x7f', ' ');  // DEL is a space in iso_ibm
        require(back.status == 0 && back.out == expected, "iso_ibm -u(ibm_iso -u(x)) != x");
    }
    if (transformation == 4 && utf8) check_iso_ibm_utf8(input, result.out);
    if (transformation == 5 && utf8) require(valid_utf8(result.out), "txt_html -u wrote invalid UTF-8");
    if ((transformation == 9 || transformation == 13 || transformation == 14) && utf8 &&
        valid_utf8(input))
        require(valid_utf8(result.out), "a line transformation -u made valid UTF-8 invalid");
    if (transformation == 12) {
        auto start = input.substr(0, 4096);
        bool utf16 = utf8 && filters::utf16_order({reinterpret_cast<const std::uint8_t*>(start.data()),
                                                   start.size()}) != filters::Utf16::none;
        if (utf16)
            require(valid_utf8(result.out) && result.out.find('\0') == std::string::npos,
                    "nulls -u wrote invalid UTF-8 or a NUL");
        else
            require(result.out == without_nuls(input), "nulls changed more than its NULs");
    }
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
    if (transformation == 9 && !utf8) check_fold(input, result.out, settings.width);
    return 0;
}
