#include "cli/driver.h"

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
    for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(zet::io::to_utf8(wide_argv[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    zet::cli::run(argc, argv.data());
}
#else
int main(int argc, char** argv) { zet::cli::run(argc, argv); }
#endif
