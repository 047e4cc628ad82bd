#include "cli/driver.h"

#include "cli/arguments.h"
#include "cli/in_place.h"
#include "cli/transformations.h"
#include "cli/usage.h"
#include "io/files.h"
#include "io/pipes.h"
#include "io/progress.h"
#include "io/streams.h"
#include "run/exit_status.h"
#include "run/report.h"
#include "run/settings.h"

namespace zet::cli {
namespace {

std::string_view description_of(std::int16_t transformation) {
    const Transformation* chosen = transformation_numbered(transformation);
    return chosen ? chosen->description : invalid_description;
}

}  // namespace

void run_transformation() {
    const Transformation* chosen = transformation_numbered(settings.transformation);
    if (!chosen) stop_with_usage(exit_status::bad_run);
    if (chosen->width.fallback != 0 && settings.width <= chosen->width.narrowest)
        settings.width = chosen->width.fallback;
    chosen->routine(settings);
}

void run(int argc, char** argv) {
    settings.program_name = argc > 0 ? argv[0] : "zet";
    read_arguments(argc, argv);
    if (settings.in_place) run_in_place();
    if (settings.transformation == 0) stop_with_usage(exit_status::no_transformation);
    bool input_named = !settings.input_name.empty();
    if (!input_named) settings.input_name = "unknown.bin";
    // Standard error that is the input file: a message would land in the input.
    if (io::same_regular_file(io::input_descriptor(), 2)) stop(exit_status::bad_run);
    if (input_named && settings.input_name == settings.output_name) fail_same_name();
    // Whatever the names (">> f" included), reading what the run writes would
    // grow the file until the disk is full.
    if (io::same_regular_file(io::input_descriptor(), io::output_descriptor())) fail_same_name();
    if (settings.verbose) write_report(description_of(settings.transformation));
    // Ticks in a log or a pipe are noise: the spinner turns on a terminal only.
    io::spinner_on = settings.verbose && io::diagnostic_is_terminal();
    io::widen_pipe(io::output_descriptor());
    run_transformation();
    // A new output takes the permissions of a named input: a private file
    // gives a private copy.
    finish_run(input_named ? io::input_descriptor() : -1);
}

}  // namespace zet::cli
