#pragma once
// The one table of transformations: the key lookup, the run report and the
// dispatch read it; cmake/transformations.cmake (for the fuzz targets, the shell
// completions and the tests) and bench/bench.py read the number and name at the
// start of each row. The usage text (usage.cpp) lists them in its own fixed
// order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filters/columns_utf8.h"
#include "filters/fold.h"
#include "filters/line_ends.h"
#include "filters/man.h"
#include "filters/maps.h"
#include "filters/maps_utf8.h"
#include "filters/nulls_utf8.h"
#include "filters/strip.h"
#include "filters/tabs.h"
#include "html/html_txt.h"
#include "html/txt_html.h"
#include "run/report.h"
#include "run/settings.h"
#include "uu/decode.h"
#include "uu/encode.h"

namespace zet::cli {

// The width a transformation runs at: a width of at most `narrowest` becomes
// `fallback` just before the run, and choosing the transformation by key sets
// `fallback` at once when `set_by_key` (so "w=40 t=fold" folds at 79).
struct Width {
    std::int16_t narrowest = 0;
    std::int16_t fallback = 0;  // 0: the transformation takes no width
    bool set_by_key = false;
};

struct Transformation {
    std::int16_t number;                   // "t=" followed by it selects it too
    std::string_view name;                 // as in the usage text
    std::array<std::string_view, 2> keys;  // two characters after "t="; "" for none
    std::string_view description;          // the run report's "Transformation:"
    Width width;
    void (*routine)(const Settings& settings);  // width already made the one it runs at
};

constexpr std::size_t width_of(const Settings& run) { return static_cast<std::size_t>(run.width); }

// The report's description for a number that is no row.
inline constexpr std::string_view invalid_description = "invalid transform";

// Keep in order of number: row i holds number i + 1. The rows size the table.
inline constexpr auto transformations = std::to_array<Transformation>({
    {1, "dos_unix", {"do"}, "convert DOS text to UNIX text", {},
     [](const Settings&) { filters::dos_unix(); }},
    {2, "unix_dos", {"un"}, "convert UNIX text to DOS text", {},
     [](const Settings&) { filters::unix_dos(); }},
    {3, "ibm_iso", {"ib"}, "convert IBM code page 437 to ISO 8859 character set", {},
     [](const Settings& run) {
         run.utf8 ? filters::ibm_iso_utf8() : filters::map_high_bytes(filters::ibm_iso_map);
     }},
    {4, "iso_ibm", {"is"}, "convert ISO 8859 to IBM code page 437 character set", {},
     [](const Settings& run) {
         run.utf8 ? filters::iso_ibm_utf8() : filters::map_high_bytes(filters::iso_ibm_map);
     }},
    {5, "txt_html", {"tx"}, "convert ISO 8859 text to HTML", {},
     [](const Settings& run) { html::txt_html(run.utf8); }},
    {6, "html_txt", {"ht"}, "convert HTML to ISO 8859 text", {},
     [](const Settings& run) { html::html_txt(run.xref, run.utf8); }},
    {7, "encode", {"en", "ue"}, "uuencode", {},
     [](const Settings& run) { uu::encode(run.input_name); }},
    {8, "decode", {"de", "ud"}, "uudecode", {},
     [](const Settings&) { uu::decode_or_fail(); }},
    {9, "fold", {"fo"}, "fold lines", {10, 79, true},
     [](const Settings& run) {
         run.utf8 ? filters::fold_utf8(width_of(run)) : filters::fold(width_of(run));
     }},
    {10, "leading", {"le"}, "remove all leading spaces", {},
     [](const Settings&) { filters::leading(); }},
    {11, "trailing", {"tr"}, "remove all trailing spaces", {},
     [](const Settings&) { filters::trailing(); }},
    {12, "nulls", {"nu"}, "remove all null characters", {},
     [](const Settings& run) { run.utf8 ? filters::nulls_utf8() : filters::nulls(); }},
    {13, "tabs", {"ta"}, "convert tabs to spaces", {0, 4, true},
     [](const Settings& run) {
         run.utf8 ? filters::tabs_utf8(width_of(run)) : filters::tabs(width_of(run));
     }},
    {14, "man", {"ma"}, "remove man page backspace - overstrikes", {0, 4, false},
     [](const Settings& run) {
         run.utf8 ? filters::man_utf8(width_of(run)) : filters::man(width_of(run));
     }},
});

constexpr bool numbered_in_order() {
    for (std::size_t i = 0; i < transformations.size(); ++i)
        if (transformations[i].number != static_cast<std::int16_t>(i + 1)) return false;
    return true;
}
static_assert(numbered_in_order());

// The row of a number, or null when none has it.
constexpr const Transformation* transformation_numbered(std::int16_t number) {
    bool known = number >= 1 && number <= std::ssize(transformations);
    return known ? &transformations[static_cast<std::size_t>(number - 1)] : nullptr;
}

}  // namespace zet::cli
