#include "cli/driver.h"

#include "cli/arguments.h"
#include "cli/transformations.h"
#include "cli/usage.h"
#include "io/progress.h"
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
    chosen->routine(static_cast<std::size_t>(settings.width));
}

void run(int argc, char** argv) {
    settings.program_name = argc > 0 ? argv[0] : "zet";
    read_arguments(argc, argv);
    if (settings.transformation == 0) stop_with_usage(exit_status::no_transformation);
    if (settings.input_name.empty()) settings.input_name = "unknown.bin";
    if (settings.input_name == settings.output_name) fail_same_name();
    if (settings.verbose) write_report(description_of(settings.transformation));
    io::spinner_on = settings.verbose;
    run_transformation();
    finish_run();
}

}  // namespace zet::cli
