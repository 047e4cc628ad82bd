/*
 * Builds the common steps of the tests on two platform functions, make_private_folder and
 * run_program. A Scratch owns one folder from its constructor to its destructor, and its methods
 * look names up inside that folder. The two run functions put "zet" in front of the arguments and
 * get standard output, standard error and exit status back in a Result. check_conversions joins
 * both parts: each case runs once through the standard streams and once through files in a new
 * Scratch.
 */
#include "e2e/harness.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/harness_platform.h"
#include "support/bytes.h"

namespace zet::testing {
namespace fs = std::filesystem;

namespace {

// UTF-8 in both directions: Windows would take a narrow name in its ANSI code
// page. The same bytes on POSIX.
fs::path from_utf8(std::string_view name) { return std::u8string(name.begin(), name.end()); }
std::string to_utf8(const fs::path& path) {
    std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

Scratch::Scratch() : dir_(detail::make_private_folder()) {}

Scratch::~Scratch() {
    std::error_code ignored;
    // A test may have taken the owner's rights to the folder away, and without them its entries
    // could not be removed. The error_code overloads keep file system errors from throwing out of
    // the destructor.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

fs::path Scratch::path(std::string_view name) const { return dir_ / from_utf8(name); }

void Scratch::write(std::string_view name, std::string_view bytes) const {
    std::ofstream file(path(name), std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Scratch::read(std::string_view name) const {
    std::ifstream file(path(name), std::ios::binary);
    std::ostringstream bytes;
    // A missing file adds nothing to the stream, so it reads as an empty string, just as an empty
    // file does; exists tells the two apart.
    bytes << file.rdbuf();
    return bytes.str();
}

bool Scratch::exists(std::string_view name) const {
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // existing.
    return fs::exists(fs::symlink_status(path(name), ignored));
}

std::vector<std::string> Scratch::names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_))
        found.push_back(to_utf8(entry.path().filename()));
    std::sort(found.begin(), found.end());
    return found;
}

Result run_zet(const std::vector<std::string>& args, std::string_view input, const fs::path& cwd) {
    std::vector<std::string> argv{"zet"};
    argv.insert(argv.end(), args.begin(), args.end());
    return detail::run_program(ZET_BINARY, argv, input, cwd);
}

Result run_zet_closing_output(const std::vector<std::string>& args, std::string_view input,
                              std::size_t keep) {
    std::vector<std::string> argv{"zet"};
    argv.insert(argv.end(), args.begin(), args.end());
    return detail::run_program(ZET_BINARY, argv, input, {}, keep);
}

std::string visible(std::string_view bytes) { return zet::testing::escaped(bytes); }

void check_conversions(const std::vector<Conversion>& cases) {
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back("-v");
        Result piped = run_zet(args, c.input);
        EXPECT_EQ(visible(piped.out), visible(c.output)) << "through stdin/stdout";
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.status, 0);

        Scratch scratch;
        scratch.write("in.dat", c.input);
        // The names are relative, so this run needs the scratch folder as its working folder. The
        // result now goes to out.dat, and standard output must stay empty.
        args.push_back("in.dat");
        args.push_back("out.dat");
        Result named = run_zet(args, {}, scratch.dir());
        EXPECT_EQ(visible(scratch.read("out.dat")), visible(c.output)) << "through named files";
        EXPECT_EQ(named.out, "");
        EXPECT_EQ(named.status, 0);
    }
}

std::string source_file(std::string_view relative) {
    std::ifstream file(fs::path(ZET_SOURCE_DIR) / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace zet::testing
