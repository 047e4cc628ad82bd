// The argument walk and the checks on fuzzed argument lists: NUL-separated
// arguments, run in a private folder that holds a few files. Whatever the
// arguments, the files already there are never changed. The folder is removed
// when the run ends, and before the abort of a broken check; a sanitizer's
// report or a timeout ends the process at once and leaves it (fuzz/run.sh
// makes it inside its own work folder).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "cli/driver.h"
#include "cli/reset_run.h"
#include "io/streams.h"
#include "run/report.h"
#include "run/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace zet;

const char* const fixture_names[] = {"in.txt", "OLD.TXT", "Sub/Data.Txt"};

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The private folder's name, kept apart from the path that folder() returns:
// that one is destroyed before the functions registered with atexit run.
char folder_name[4096];

void remove_folder() {
    if (folder_name[0] == 0) return;
    std::error_code ignored;
    fs::remove_all(folder_name, ignored);
    folder_name[0] = 0;
}

[[noreturn]] void fail() {
    remove_folder();
    std::abort();
}

// Moves into a fresh private folder with the fixture files, once.
const fs::path& folder() {
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "zet-fuzz-XXXXXX").string();
        if (pattern.size() >= sizeof folder_name || !mkdtemp(pattern.data())) std::abort();
        std::memcpy(folder_name, pattern.c_str(), pattern.size() + 1);
        std::atexit(remove_folder);
        fs::path dir = pattern;
        fs::create_directory(dir / "Sub");
        for (const char* name : fixture_names) std::ofstream(dir / name) << "fixture " << name << "\r\n";
        fs::create_symlink("missing", dir / "dangling");
        if (chdir(dir.c_str()) != 0) fail();
        // "i=in.txt -" reads the real standard input again: let it be empty.
        int empty = open("/dev/null", O_RDONLY);
        if (empty < 0 || dup2(empty, 0) < 0) fail();
        return dir;
    }();
    return made;
}

// A name in the folder: no "..", no absolute path, and a folder only as "sub/".
bool name_stays_inside(const std::string& name) {
    if (name.find("..") != std::string::npos) return false;
    std::size_t slash = name.find('/');
    return slash == std::string::npos || (name.rfind("sub/", 0) == 0 && name.find('/', 4) == std::string::npos);
}

// Arguments whose names stay inside the folder. "/i" and "/o" are option keys,
// not paths, but after "--" every argument is a name as it stands, "/v" an
// absolute path. --in-place replaces the files named, so it has no place among
// runs that must leave them as they are.
bool stays_inside(std::string arg, bool names_only) {
    for (char& ch : arg)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (names_only) return name_stays_inside(arg);
    if (arg == "--in-place" || arg == "-r") return false;
    std::string name = arg;
    if (arg.size() >= 2 && (arg[1] == '=' || arg[0] == '/')) name = arg.substr(2);
    if (arg[0] == '/' && (arg.size() < 2 || std::string("iotwvxh?u").find(arg[1]) == std::string::npos))
        return false;
    return name_stays_inside(name);
}

// Removes what a run created, so the folder stays small.
void remove_new_files() {
    for (const auto& entry : fs::recursive_directory_iterator(folder())) {
        std::string relative = fs::relative(entry.path(), folder()).string();
        bool kept = relative == "Sub" || relative == "dangling";
        for (const char* name : fixture_names) kept = kept || relative == name;
        if (!kept) fs::remove_all(entry.path());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    folder();
    std::vector<std::string> args{"zet"};
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 10; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty() && args.size() < 10) args.push_back(current);
    for (std::size_t i = 1; i < args.size(); ++i)
        if (!stays_inside(args[i], std::find(args.begin() + 1, args.begin() + static_cast<long>(i), "--") !=
                                       args.begin() + static_cast<long>(i)))
            return 0;

    std::string out, diag;
    cli::reset_run();
    io::use_memory_input("a\r\nb\n\0c\t\x1a\xff");
    io::capture_output(&out);
    io::capture_diagnostic(&diag);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    try {
        cli::run(static_cast<int>(argv.size()), argv.data());
    } catch (const Stopped&) {
    }
    cli::reset_run();  // closes the files the run opened

    for (const char* name : fixture_names)
        if (contents(folder() / name) != std::string("fixture ") + name + "\r\n") fail();
    remove_new_files();
    return 0;
}
