#pragma once
// The one reporter: every message of the program, each with its exit status.
// A message about a file that could not be opened, read, created or written
// ends with the system's reason, and the names in messages show their control
// bytes as "\ooo" in octal.
// A failure flushes the diagnostic stream and ends the process at once; any
// status but 0 removes the output file the run created.

#include <cstddef>
#include <string_view>

#include "io/streams.h"  // declares fail_reading_input and fail_writing_output

namespace zet {

// What ends a run instead of the process exit in builds with ZET_STOP_THROWS.
struct Stopped {
    int status;
};

[[noreturn]] void fail_output_exists();         // "Output file ... already exists", 254
[[noreturn]] void fail_zero_width();            // 253
[[noreturn]] void fail_unknown_option(std::string_view argument);  // 252
[[noreturn]] void fail_same_name();             // 250
// "Unknown transformation ..." before the usage text, when no t= value chose one.
void report_unknown_transformation(std::string_view value);
[[noreturn]] void fail_out_of_memory();         // "Out of memory", 254, without allocating
[[noreturn]] void stop(int status);             // drops an output without a name, flushes stderr
// Closes the output and gives a named output its name, with the permissions of
// the file open on permissions_from (-1: those of a new file); then " \n" when
// verbose, and status 0. The name taken meanwhile fails as "already exists".
[[noreturn]] void finish_run(int permissions_from);

void write_report(std::string_view description);  // "  Input file: ..." while verbose
// decode did not reach its end line, 249: "No uuencode "end" statement in
// input file ...!", or "Can't decode line N of input file ...: reason".
[[noreturn]] void fail_missing_end();
[[noreturn]] void fail_undecodable_line(std::size_t line, std::string_view reason);
// The footnote list of html_txt could not be kept: "Can't write to temporary
// file" or "Can't read from temporary file", with the system's reason. What
// was converted is flushed, and the run ends with 254, its output incomplete.
[[noreturn]] void fail_footnotes_unwritable(int reason);
[[noreturn]] void fail_footnotes_unreadable(int reason);

// --in-place: a failure ends the file, not the run. While this is on, stop()
// throws Stopped for the loop over the files to catch.
inline bool failures_end_the_file = false;
[[noreturn]] void fail_in_place_after_name();                        // 252
[[noreturn]] void fail_in_place_with_stream(std::string_view argument);  // 252
[[noreturn]] void fail_keep_date_alone();                             // 252
// "<program>:  \"name\": why, skipped", also with -v.
void report_skipped(std::string_view name, std::string_view why);
// "  name: outcome" while verbose.
void report_file(std::string_view name, std::string_view outcome);

}  // namespace zet
