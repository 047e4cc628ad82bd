#include "cli/driver.h"

#include "cli/arguments.h"
#include "cli/usage.h"
#include "filters/fold.h"
#include "filters/line_ends.h"
#include "filters/maps.h"
#include "filters/strip.h"
#include "filters/tabs.h"
#include "html/html_txt.h"
#include "html/txt_html.h"
#include "run/exit_status.h"
#include "run/report.h"
#include "run/settings.h"
#include "uu/decode.h"
#include "uu/encode.h"

namespace zet::cli {
namespace {

std::string_view description_of(std::int16_t transformation) {
    bool known = transformation >= 1 && transformation < std::ssize(description_table);
    return description_table[known ? transformation : 0];
}

}  // namespace

void run_transformation() {
    switch (settings.transformation) {
    case 1: filters::dos_unix(); break;
    case 2: filters::unix_dos(); break;
    case 3: filters::map_high_bytes(filters::ibm_iso_map); break;
    case 4: filters::map_high_bytes(filters::iso_ibm_map); break;
    case 5: html::txt_html(); break;
    case 6: html::html_txt(); break;
    case 7: uu::encode(); break;
    case 8:
        if (uu::decode()) report_missing_end();
        break;
    case 9:
        if (settings.width <= 10) settings.width = 79;
        filters::fold(static_cast<std::size_t>(settings.width));
        break;
    case 10: filters::leading(); break;
    case 11: filters::trailing(); break;
    case 12: filters::nulls(); break;
    case 13:
        if (settings.width <= 0) settings.width = 4;
        filters::tabs(static_cast<std::size_t>(settings.width));
        break;
    case 14:
        if (settings.width <= 0) settings.width = 4;
        filters::man(static_cast<std::size_t>(settings.width));
        break;
    default: stop_with_usage(exit_status::bad_run);
    }
}

void run(int argc, char** argv) {
    settings.program_name = argc > 0 ? argv[0] : "zet";
    read_arguments(argc, argv);
    if (settings.transformation == 0) stop_with_usage(exit_status::no_transformation);
    if (settings.input_name.empty()) settings.input_name = "unknown.bin";
    if (settings.input_name == settings.output_name) fail_same_name();
    if (settings.verbose) write_report(description_of(settings.transformation));
    run_transformation();
    finish_run();
}

}  // namespace zet::cli
