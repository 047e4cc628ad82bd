#include "run/report.h"

#include <cstdlib>
#include <string>

#include "io/files.h"
#include "io/streams.h"
#include "io/system_error.h"
#include "run/exit_status.h"
#include "run/settings.h"

namespace zet {
namespace {

bool report_line_open = false;  // the run report waits for its " \n"

void close_report_line() {
    if (report_line_open) io::put_diagnostic(" \n");
    report_line_open = false;
}

// "<program>:  <text>\n", the form of every message that names the program.
[[noreturn]] void fail(int status, const std::string& text) {
    close_report_line();
    io::put_diagnostic(settings.program_name + ":  " + text + "\n");
    stop(status);
}

// A name as messages show it: a control byte (0 to 31, 127) as "\ooo" in
// octal, so that no name can send a terminal its commands.
std::string shown(std::string_view name) {
    std::string text;
    for (char ch : name) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 32 || byte == 127) {
            const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7))};
            text.append(octal, sizeof octal);
        } else {
            text.push_back(ch);
        }
    }
    return text;
}

std::string quoted(std::string_view name) { return '"' + shown(name) + '"'; }

// The output as messages name it: its file, or standard output.
std::string output_file() {
    return settings.output_name.empty() ? "standard output"
                                        : "output file " + quoted(settings.output_name);
}

// ": " and the system's reason; nothing when it gave none.
std::string because(int reason) {
    std::string text = io::error_text(reason);
    return text.empty() ? text : ": " + text;
}

}  // namespace

// An output that has no name by now goes: only finish_run names it.
void stop(int status) {
    io::drop_created_output();
    io::flush_diagnostic();
#ifdef ZET_STOP_THROWS
    throw Stopped{status};  // the fuzzers run many runs in one process
#else
    if (failures_end_the_file) throw Stopped{status};
    std::exit(status);
#endif
}

void fail_reading_input(int reason) {
    fail(exit_status::bad_input,
         "Can't read input file " + quoted(settings.input_name) + because(reason));
}

void fail_writing_output(int reason) {
    fail(exit_status::bad_output, "Can't write to " + output_file() + because(reason));
}

void fail_output_exists() {
    fail(exit_status::bad_output, "Output file " + quoted(settings.output_name) + " already exists");
}

void fail_zero_width() { fail(exit_status::zero_width, "Width cannot be zero!"); }

void fail_unknown_option(std::string_view argument) {
    fail(exit_status::extra_name, "Unknown option " + quoted(argument));
}

void fail_same_name() {
    std::string output = settings.output_name.empty()
                             ? "Standard output"
                             : "Output file " + quoted(settings.output_name);
    fail(exit_status::bad_run, output + " cannot be same as input file");
}

void report_unknown_transformation(std::string_view value) {
    io::put_diagnostic(settings.program_name + ":  Unknown transformation " + quoted(value) + "\n");
}

void fail_out_of_memory() {
    close_report_line();
    // Built from pieces into the diagnostic block: no allocation. The name is
    // missing when its own copy could not be made.
    io::put_diagnostic(settings.program_name.empty() ? "zet" : settings.program_name);
    io::put_diagnostic(":  Out of memory\n");
    stop(exit_status::bad_output);
}

void finish_run(int permissions_from) {
    io::close_output();
    io::CreatedFile named = io::name_created_output(permissions_from);
    if (named.result == io::CreateResult::exists) fail_output_exists();
    if (named.result == io::CreateResult::failed) fail_writing_output(named.error);
    close_report_line();
    stop(exit_status::ok);
}

void write_report(std::string_view description) {
    io::put_diagnostic("  Input file: " + shown(settings.input_name) + "\n  Output file: " +
                       shown(settings.output_name) + "\n  Transformation: " +
                       std::string(description) + "   ");
    report_line_open = true;
}

void fail_missing_end() {
    close_report_line();
    io::put_diagnostic("No uuencode \"end\" statement in input file " + quoted(settings.input_name) +
                       "!\n");
    stop(exit_status::undecodable);
}

void fail_undecodable_line(std::size_t line, std::string_view reason) {
    fail(exit_status::undecodable, "Can't decode line " + std::to_string(line) + " of input file " +
                                       quoted(settings.input_name) + ": " + std::string(reason));
}

void fail_footnotes_unwritable(int reason) {
    io::flush_output();
    close_report_line();
    io::put_diagnostic("Can't write to temporary file" + because(reason) + "\n");
    stop(exit_status::bad_output);
}

void fail_footnotes_unreadable(int reason) {
    io::flush_output();
    close_report_line();
    io::put_diagnostic("Can't read from temporary file" + because(reason) + "\n");
    stop(exit_status::bad_output);
}

void fail_in_place_after_name() {
    fail(exit_status::extra_name, "--in-place comes before the names of the files");
}

void fail_in_place_with_stream(std::string_view argument) {
    fail(exit_status::extra_name,
         "--in-place replaces the files named after it: " + quoted(argument) + " has no place there");
}

void fail_keep_date_alone() { fail(exit_status::extra_name, "--keep-date goes with --in-place"); }

void report_skipped(std::string_view name, std::string_view why) {
    io::put_diagnostic(settings.program_name + ":  " + quoted(name) + ": " + std::string(why) +
                       ", skipped\n");
}

void report_file(std::string_view name, std::string_view outcome) {
    if (settings.verbose)
        io::put_diagnostic("  " + std::string(name) + ": " + std::string(outcome) + "\n");
}

}  // namespace zet
