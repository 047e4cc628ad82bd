#include "cli/in_place.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string_view>

#include "cli/driver.h"
#include "cli/reset_run.h"
#include "cli/transformations.h"
#include "cli/usage.h"
#include "io/files.h"
#include "io/progress.h"
#include "io/replace.h"
#include "io/streams.h"
#include "io/system_error.h"
#include "run/exit_status.h"
#include "run/report.h"
#include "run/settings.h"

namespace zet::cli {
namespace {

// A file that holds a NUL byte in this many first bytes is binary.
constexpr std::size_t head_size = 4096;
// Every byte is input to these: they convert binary files too.
constexpr std::array<std::string_view, 3> binary_readers = {"encode", "decode", "nulls"};
// Replacements that wait for one flush hold at most this many bytes, so that
// a signal loses little work and the flush does not stall the disk for long.
constexpr std::uint64_t most_waiting_bytes = 256ull << 20;

// A file converted, waiting for the flush and the rename (or, unchanged, for
// its report line alone, which keeps the lines in the order of the names).
struct Waiting {
    std::string name;
    std::string replacement;  // empty when unchanged
    std::string original;
};

struct Files {
    bool skip_binary = true;
    std::set<io::FileId> seen;  // originals and replacements: each file once
    std::vector<Waiting> waiting;
    std::uint64_t waiting_bytes = 0;
    int status = exit_status::ok;

    void note(int file_status) {
        if (status == exit_status::ok) status = file_status;
    }
};

// The status of a failure whose message the call writes.
template <typename Failure>
int status_of(Failure failure) {
    try {
        failure();
    } catch (const Stopped& stopped) {
        return stopped.status;
    }
    return exit_status::ok;
}

void name_file(const std::string& name) {
    settings.input_name = name;
    settings.output_name = name;
}

// Each file starts as a run of its own: the last file's descriptors closed,
// output it did not write dropped, the same settings and spinner.
void start_afresh() {
    io::flush_diagnostic();
    Settings kept = settings;
    bool spinner = io::spinner_on;
    reset_run(kept);
    io::spinner_on = spinner;
}

void flush_waiting(Files& files) {
    std::vector<std::string> replacements;
    for (const Waiting& file : files.waiting)
        if (!file.replacement.empty()) replacements.push_back(file.replacement);
    bool flushed = io::flush_replacements(replacements);
    int flush_reason = flushed ? 0 : io::last_error();
    for (const Waiting& file : files.waiting) {
        if (file.replacement.empty()) {
            report_file(file.name, "unchanged");
            continue;
        }
        if (!flushed) io::remove_replacement(file.replacement);
        if (flushed && io::put_in_place(file.replacement, file.original)) {
            report_file(file.name, "converted");
        } else {
            int reason = flushed ? io::last_error() : flush_reason;
            name_file(file.name);
            files.note(status_of([reason] { fail_writing_output(reason); }));
        }
    }
    files.waiting.clear();
    files.waiting_bytes = 0;
}

void wait_for_flush(Files& files, Waiting file, std::uint64_t size) {
    files.waiting.push_back(std::move(file));
    files.waiting_bytes += size;
    if (files.waiting.size() == io::most_waiting || files.waiting_bytes >= most_waiting_bytes)
        flush_waiting(files);
}

// Why a file is no text to convert, or empty.
std::string_view binary_reason(int fd) {
    std::uint8_t head[head_size];
    std::ptrdiff_t got = io::read_head(fd, head, head_size);
    if (got < 0) fail_reading_input(io::last_error());
    auto bytes = std::span<const std::uint8_t>(head, static_cast<std::size_t>(got));
    bool marked = bytes.size() >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) ||
                                        (bytes[0] == 0xfe && bytes[1] == 0xff));
    if (marked) return "UTF-16 text (t=nulls -u makes UTF-8 of it)";
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) return "binary file";
    return {};
}

std::string_view skip_reason(const io::Original& original) {
    switch (original.found) {
    case io::Found::folder: return "a folder";
    case io::Found::not_regular: return "not a regular file";
    case io::Found::linked: return "more than one hard link";
    default: return {};
    }
}

// Converts one file into a replacement; a failure throws Stopped, with the
// replacement, if made, still to remove.
void convert(Files& files, const NamedFile& named, io::Replacement& replacement) {
    name_file(named.name);
    io::Original original = io::find_original(named.name, named.as_typed);
    if (original.found == io::Found::missing) fail_reading_input(io::missing_file_reason());
    if (std::string_view why = skip_reason(original); !why.empty()) {
        report_skipped(named.name, why);
        return;
    }
    if (!files.seen.insert(original.id).second) return;
    // The files before one that would make the group too big go in place
    // first, so that a signal during a big file loses no other.
    if (!files.waiting.empty() && files.waiting_bytes + original.size >= most_waiting_bytes) {
        flush_waiting(files);
        name_file(named.name);
    }
    auto input = io::open_original(original);
    if (!input) fail_reading_input(io::last_error());
    io::bind_input(*input);
    if (files.skip_binary) {
        if (std::string_view why = binary_reason(*input); !why.empty()) {
            report_skipped(named.name, why);
            return;
        }
    }
    replacement = io::create_replacement(original);
    if (replacement.made == io::Made::owner_lost) {
        report_skipped(named.name, "its owner or group cannot be kept");
        return;
    }
    if (replacement.made == io::Made::failed) fail_writing_output(io::last_error());
    io::bind_output(replacement.fd);
    files.seen.insert(replacement.id);
    run_transformation();
    io::flush_output();
    auto size = io::size_of(replacement.fd);
    if (!size) fail_writing_output(io::last_error());
    if (*size == original.size) {
        auto same = io::same_bytes(*input, replacement.fd);
        if (!same) fail_reading_input(io::last_error());
        if (*same) {
            io::close_output();
            io::remove_replacement(replacement.path);
            replacement = {};
            wait_for_flush(files, {named.name, {}, {}}, 0);
            return;
        }
    }
    if (!io::finish_replacement(replacement.fd, original, settings.keep_date))
        fail_writing_output(io::last_error());
    io::close_output();
    std::string made = std::move(replacement.path);
    replacement = {};
    wait_for_flush(files, {named.name, std::move(made), original.path}, *size);
}

}  // namespace

void run_in_place() {
    const Transformation* chosen = transformation_numbered(settings.transformation);
    if (settings.transformation == 0) stop_with_usage(exit_status::no_transformation);
    if (!chosen) stop_with_usage(exit_status::bad_run);
    io::guard_replacements();
    Files files;
    files.skip_binary = std::find(binary_readers.begin(), binary_readers.end(), chosen->name) ==
                        binary_readers.end();
    if (settings.verbose)
        io::put_diagnostic("  Transformation: " + std::string(chosen->description) + "\n");
    io::spinner_on = settings.verbose && io::diagnostic_is_terminal();
    failures_end_the_file = true;
    for (const NamedFile& named : in_place_names) {
        io::Replacement replacement;
        try {
            convert(files, named, replacement);
        } catch (const Stopped& stopped) {
            files.note(stopped.status);
        }
        if (!replacement.path.empty()) io::remove_replacement(replacement.path);
        start_afresh();
    }
    flush_waiting(files);
    failures_end_the_file = false;
    if (io::spinner_on) io::put_diagnostic(" \b");
    stop(files.status);
}

}  // namespace zet::cli
