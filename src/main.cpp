#include <new>

#include "cli/driver.h"
#include "io/files.h"
#include "run/exit_status.h"
#include "run/report.h"

namespace {

// Before anything is opened: a standard descriptor that starts closed gets the
// null device, so that no file of the run takes its place; the output file the
// run creates goes again if the run is interrupted; and an allocation that
// fails ends the run with a message instead of an abort.
bool prepare_process() {
    if (!zet::io::fill_closed_standard_descriptors()) return false;
    zet::io::guard_created_output();
    std::set_new_handler([] { zet::fail_out_of_memory(); });
    return true;
}

}  // namespace

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

#include "io/utf16.h"

// Windows: the standard streams carry raw bytes (no CR LF translation, no stop
// at byte 26), and the arguments arrive as UTF-16 and go on as UTF-8, so that
// names outside the ANSI code page reach the file layer intact.
int wmain(int argc, wchar_t** wide_argv);  // the entry point under -municode
int wmain(int argc, wchar_t** wide_argv) {
    if (!prepare_process()) return zet::exit_status::bad_output;
    for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(zet::io::to_utf8(wide_argv[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    zet::cli::run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    if (!prepare_process()) return zet::exit_status::bad_output;
    zet::cli::run(argc, argv);
}
#endif
