#include "cli/usage.h"

#include "io/streams.h"
#include "run/exit_status.h"
#include "run/report.h"
#include "run/settings.h"

namespace zet::cli {

std::string usage_text(std::string_view program_name) {
    std::string name(program_name);
    return "Use:  " + name + "  [i=in_file] [o=out_file] [-verbose] t=transformation\n"
           "  where transformation is one of:\n"
           "    dos_unix   to convert DOS text to UNIX text\n"
           "    unix_dos   to convert UNIX text to DOS text\n"
           "    ibm_iso    to convert IBM code page 437 to ISO 8859 character set\n"
           "    iso_ibm    to convert ISO 8859 to IBM code page 437 character set\n"
           "    txt_html   to convert ISO 8859 text to HTML\n"
           "    html_txt [-xref]  to convert HTML to ISO 8859 text\n"
           "    fold [w=screen_width]  to convert lines to less than 'width' columns\n"
           "    encode     to convert any file into uuencode format\n"
           "    decode     to convert a uuencoded file back into original format\n"
           "    leading    to remove all leading spaces\n"
           "    trailing   to remove all trailing spaces\n"
           "    nulls      to remove all null characters\n"
           "    tabs [w=tabwidth]  to convert tabs to spaces\n"
           "    man        to remove man page backspace - overstrikes\n"
           "\n"
           "Synonyms:  {-v /v}  {t= /t}  {w= /w}  {i= /i}  {o= /o}  {-x /x}\n"
           "\n"
           "Alternate form:  " + name + " in_file out_file t=transformation\n"
           " (first argument not recognized as a standard option is assumed to be in_file,\n"
           "  second argument not recognized is assumed to be out_file)\n";
}

// The compiler's __DATE__ and __TIME__ follow SOURCE_DATE_EPOCH when it is set,
// so a reproducible build gives a reproducible banner. __DATE__ pads a one-digit
// day with a space ("Dec  2 2026"); the banner shows two digits.
std::string banner_text() {
    std::string date = __DATE__;
    if (date[4] == ' ') date[4] = '0';
    return std::string("zet V1.1  text conversion filter, by the zet developers\n") + __TIME__ +
           " " + date + "\n";
}

void stop_with_usage(int status) {
    io::put_diagnostic(usage_text(settings.program_name));
    stop(status);
}

void stop_with_banner() {
    io::put_diagnostic(banner_text());
    stop(exit_status::usage_requested);
}

namespace {

// --help and --version: on standard output with status 0, as Unix tools do,
// also when o= named a file before.
[[noreturn]] void stop_with_text_on_standard_output(std::string_view text) {
    settings.output_name.clear();
    io::bind_output(1);
    io::put_text(text);
    io::flush_output();
    stop(exit_status::ok);
}

}  // namespace

void stop_with_help() { stop_with_text_on_standard_output(usage_text(settings.program_name)); }

void stop_with_version() { stop_with_text_on_standard_output(banner_text()); }

}  // namespace zet::cli
