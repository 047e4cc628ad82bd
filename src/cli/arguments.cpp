/*
 * Turns the command line into settings and bound streams, one argument at a time. read_arguments
 * clears the walk's state, then hands each argument, lowercased and as typed, to act_on, whose
 * first matching test decides: it changes a setting, binds a stream, queues a name for in-place
 * work, or stops. Earlier arguments affect later ones: the first bare name becomes the input and
 * the next the output, and "--" ends the options. Checks that need the whole line come after the
 * loop.
 */
#include "cli/arguments.h"

#include "cli/in_place.h"
#include "cli/transformations.h"
#include "cli/usage.h"
#include "io/absolute_names.h"
#include "io/ascii.h"
#include "io/files.h"
#include "io/streams.h"
#include "run/exit_status.h"
#include "run/report.h"
#include "run/settings.h"

namespace zet::cli {
namespace {

// "-" names a standard stream: the name counts as given, the stream stays.
// After "--" every argument is a name.
bool input_is_standard = false;
bool output_is_standard = false;
bool names_only = false;
// The last t= value, named when the arguments end without a transformation.
std::string transformation_value;
// Tells a line without any t= from one whose t= value came out as 0.
bool transformation_given = false;

// The name alone is not enough: after "-" it is empty although the input is taken.
bool input_free() { return settings.input_name.empty() && !input_is_standard; }
bool output_free() { return settings.output_name.empty() && !output_is_standard; }

// A file named before gives way to the standard stream again.
void use_standard_input() {
    if (!settings.input_name.empty()) io::bind_input(0);
    settings.input_name.clear();
    input_is_standard = true;
}

void use_standard_output() {
    io::drop_created_output();
    if (!settings.output_name.empty()) io::bind_output(1);
    settings.output_name.clear();
    output_is_standard = true;
}

// as_typed: the name before lowercasing, read when a file has exactly that name.
void open_input(std::string_view name, std::string_view as_typed) {
    settings.input_name = name;
    io::OpenedFile opened = io::open_input_file(name, as_typed);
    if (opened.fd < 0) fail_reading_input(opened.error);
    io::bind_input(opened.fd);
    // The report would land in the input: refused at once, without a word.
    if (io::same_regular_file(opened.fd, 2)) stop(exit_status::bad_run);
}

// as_typed: the name before lowercasing, whose folders are the ones written into.
void open_output(std::string_view name, std::string_view as_typed) {
    settings.output_name = name;
    auto created = io::create_output_file(name, as_typed);
    if (created.result == io::CreateResult::exists) fail_output_exists();
    if (created.result == io::CreateResult::failed) fail_writing_output(created.error);
    io::bind_output(created.fd);
}

// Only the first two characters are looked up, so "iso_ibm" is tried as "is". A later t= replaces
// an earlier one.
void choose_transformation(std::string_view value) {
    transformation_value = value;
    transformation_given = true;
    if (std::int16_t chosen = transformation_for_key(value.substr(0, 2))) {
        settings.transformation = chosen;
        const Width& width = transformation_numbered(chosen)->width;
        // For such a row a w= before the t= is lost and one after it wins; choosing by number
        // leaves the width alone.
        if (width.set_by_key) settings.width = width.fallback;
    } else {
        // Text without digits gives 0, which read_arguments reports at the end; a number with no
        // row passes here and stops in run_transformation.
        settings.transformation = parse_number(value);
    }
}

// Names a standard stream or a file of its own: no place in --in-place.
bool names_a_stream(std::string_view key, const std::string& argument) {
    return key == "i=" || key == "/i" || key == "o=" || key == "/o" || argument == "-";
}

void start_in_place() {
    // Only names given before the switch can clash, since act_on queues later ones without taking
    // a stream.
    if (!input_free() || !output_free()) fail_in_place_after_name();
    settings.in_place = true;
}

void act_on(const std::string& argument, std::string_view as_typed) {
    // "/var/tmp/x.txt" is a name, "/v" still an option.
    bool options = !names_only && !io::is_absolute_name(as_typed);
    // An empty key makes each two-character test below fail, so the argument falls through to the
    // name branches.
    std::string_view key = options ? std::string_view(argument).substr(0, 2) : "";
    std::string_view rest = argument.size() > 2 ? std::string_view(argument).substr(2) : "";
    // Has to come first, or "o=x" after --in-place would create a file.
    if (settings.in_place && options && names_a_stream(key, argument)) {
        fail_in_place_with_stream(argument);
    } else if (options && (argument == "--in-place" || argument == "-r")) {
        start_in_place();
    } else if (options && argument == "--keep-date") {
        settings.keep_date = true;
    } else if (options && argument == "--") {
        names_only = true;
    } else if (options && argument == "--help") {
        stop_with_help();
    } else if (options && argument == "--version") {
        stop_with_version();
    } else if ((key == "i=" || key == "/i") && rest == "-") {
        use_standard_input();
    } else if ((key == "o=" || key == "/o") && rest == "-") {
        use_standard_output();
    } else if (key == "i=" || key == "/i") {
        open_input(rest, as_typed.substr(2));
    } else if (key == "o=" || key == "/o") {
        open_output(rest, as_typed.substr(2));
    } else if (key == "t=" || key == "/t") {
        choose_transformation(rest);
    } else if (key == "w=" || key == "/w") {
        settings.width = parse_number(rest);
        // Also catches "w=abc" and "w=65536", which wraps to 0.
        if (settings.width == 0) fail_zero_width();
    } else if (key == "+?" || key == "-?" || key == "/?" || key == "+h" || key == "-h" ||
               key == "/h") {
        stop_with_usage(exit_status::usage_requested);
    } else if (key == "~n") {
        stop_with_banner();
    } else if (key == "-v" || key == "/v") {
        settings.verbose = false;
    } else if (key == "-x" || key == "/x") {
        settings.xref = false;
    } else if (key == "-u" || key == "/u") {
        settings.utf8 = true;
    } else if (settings.in_place) {
        in_place_names.push_back({argument, std::string(as_typed)});
    } else if (argument == "-" && input_free()) {
        // With "- -" the first takes the input and the second the output; a third reaches
        // fail_unknown_option.
        use_standard_input();
    } else if (argument == "-" && output_free()) {
        use_standard_output();
    } else if (input_free()) {
        open_input(argument, as_typed);
    } else if (output_free()) {
        open_output(argument, as_typed);
    } else {
        // Reached only when both streams are taken: before that, an unmatched "-q" counts as a
        // file name.
        fail_unknown_option(argument);
    }
}

}  // namespace

// The length stays the same, so act_on can cut both forms of an argument at index 2.
std::string lowercase(std::string_view text) {
    std::string lowercased(text);
    for (char& ch : lowercased) ch = io::lowered(ch);
    return lowercased;
}

std::int16_t parse_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && io::is_whitespace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::uint16_t value = 0;  // arithmetic modulo 2^16 keeps exactly the low 16 bits
    for (; at < text.size() && io::is_digit(text[at]); ++at)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[at] - '0'));
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    // 40000 becomes -25536 and returns 25536. The negation is done in int, so -32768 does not
    // overflow before the cast brings it back.
    auto signed_value = static_cast<std::int16_t>(value);
    return signed_value < 0 ? static_cast<std::int16_t>(-signed_value) : signed_value;
}

std::int16_t transformation_for_key(std::string_view key) {
    for (const Transformation& row : transformations)
        for (std::string_view row_key : row.keys)
            if (!row_key.empty() && row_key == key) return row.number;
    return 0;
}

void read_arguments(int argc, char** argv) {
    // These outlive a call, so a second walk in the same process must start clean; the settings
    // are not reset here.
    input_is_standard = output_is_standard = names_only = transformation_given = false;
    in_place_names.clear();
    for (int i = 1; i < argc; ++i) act_on(lowercase(argv[i]), argv[i]);
    // Checked after the loop, so --keep-date may stand before --in-place.
    if (settings.keep_date && !settings.in_place) fail_keep_date_alone();
    if (settings.transformation == 0 && transformation_given)
        report_unknown_transformation(transformation_value);
}

}  // namespace zet::cli
