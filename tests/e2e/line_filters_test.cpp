// fold, leading, trailing, tabs and man through the command line, and beside
// the tools that do the same jobs on real files of this machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

using namespace std::string_literals;

std::string without_cr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(LineFilters, Conversions) {
    check_conversions({
        {"fold", {"t=fold", "w=12"}, "aaaa bbbb cccc\nshort\n", "aaaa bbbb\r\ncccc\r\nshort\n"},
        {"leading", {"t=leading"}, "  a \n\t\n b", "a \n\r\nb"},
        {"trailing", {"t=trailing"}, "  a \r\n\t\n b", "  a\r\n\r\n b\r\n"},
        {"tabs", {"t=tabs"}, "a\tb\rc\n\tx", "a   b\r\n    x\r\n"},
        {"man", {"t=man"}, "B\bBo\bol\bld\bd\t_\bx\f\n", "Bold    x\r\n"},
        {"NULs", {"t=trailing"}, "ab \0cd\nef\n"s, "ab\r\nef\r\n"},
        {"empty input", {"t=man"}, "", ""},
    });
}

// A key sets the width when it is read; a number does not, nor does "ma".
TEST(LineFilters, WidthDependsOnTheOrderOfArguments) {
    const std::string line = "abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd\n";
    const std::string at_40 = "abcd abcd abcd abcd abcd abcd abcd abcd\r\nabcd abcd abcd abcd\r\n";
    const std::string tab = "a\tb\n";
    const std::string at_4 = "a   b\r\n", at_8 = "a       b\r\n";
    check_conversions({
        {"t=fold w=40 folds at 40", {"t=fold", "w=40"}, line, at_40},
        {"w=40 t=fold folds at 79", {"w=40", "t=fold"}, line, line},
        {"w=40 t=9 folds at 40", {"w=40", "t=9"}, line, at_40},
        {"t=fold w=5 folds at 79", {"t=fold", "w=5"}, line, line},
        {"t=man: width 4", {"t=man"}, tab, at_4},
        {"w=8 t=man: width 8", {"w=8", "t=man"}, tab, at_8},
        {"w=-8 t=man: width 8", {"w=-8", "t=man"}, tab, at_8},
        {"t=tabs w=-8: width 8", {"t=tabs", "w=-8"}, tab, at_8},
        {"w=8 t=tabs: the key sets 4", {"w=8", "t=tabs"}, tab, at_4},
        {"w=8 t=13: width 8", {"w=8", "t=13"}, tab, at_8},
    });
}

// Headers with tabs, read by both as they are. zet's rules differ from expand's
// only on BS (one column here, one back there), CR and byte 26 (line ends
// here) and lines longer than 997 bytes, none of which these files hold.
TEST(LineFilters, TabsAgreesWithExpand) {
    ZET_POSIX_ONLY("expand runs through bash");
    if (run_shell("command -v expand").status != 0) GTEST_SKIP() << "expand is not installed";
    int compared = 0;
    for (const char* name : {"stdio.h", "stdlib.h", "string.h", "unistd.h"}) {
        std::filesystem::path path = std::filesystem::path("/usr/include") / name;
        if (!std::filesystem::exists(path)) continue;
        std::string text = read_file(path);
        if (text.find_first_of("\b\r\x1a"s + '\0') != std::string::npos) continue;
        SCOPED_TRACE(path.string());
        for (const char* width : {"1", "3", "4", "8", "13"}) {
            Result ours = run_zet({"t=tabs", std::string("w=") + width, "-v", path.string()});
            Result peer = run_shell(std::string("expand -t ") + width + " " + path.string());
            EXPECT_TRUE(without_cr(ours.out) == peer.out) << "at width " << width;
        }
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no C headers with tabs under /usr/include";
}

// Tabs after every column of a line of up to 150 bytes, in runs and alone, at
// every width that tabs writes from the tabs' distances within a chunk.
TEST(LineFilters, TabsAgreesWithExpandAfterEveryColumn) {
    ZET_POSIX_ONLY("expand runs through bash");
    if (run_shell("command -v expand").status != 0) GTEST_SKIP() << "expand is not installed";
    std::string text;
    for (std::size_t length = 0; length < 150; ++length)
        text += std::string(length, 'a') + "\t" + std::string(length % 7, 'b') + "\t\t" +
                std::string(length % 19, '\t') + "c\xe9\n";
    Scratch scratch;
    scratch.write("tabbed", text);
    for (int width = 1; width <= 16; ++width) {
        std::string w = std::to_string(width);
        Result ours = run_zet({"t=tabs", "w=" + w, "-v", "tabbed"}, {}, scratch.dir());
        Result peer = run_shell("expand -t " + w + " " + (scratch.dir() / "tabbed").string());
        EXPECT_TRUE(without_cr(ours.out) == peer.out) << "at width " << width;
    }
}

// Words longer than the width, and no blank, CR or tab: every piece is cut
// after W bytes and the rest folded again, as fold -b cuts every line; the two
// differ only in zet's CR before each LF that it writes itself.
TEST(LineFilters, FoldCutsLongWordsAsFoldDoesByBytes) {
    ZET_POSIX_ONLY("fold runs through bash");
    if (run_shell("command -v fold").status != 0) GTEST_SKIP() << "fold is not installed";
    std::string text;
    for (std::size_t length = 0; length < 400; length += 7)
        text += std::string(length, static_cast<char>('a' + length % 26)) + "\xe9\n";
    text += std::string(100, 'z');  // and a last line without LF
    Scratch scratch;
    scratch.write("words", text);
    for (const char* width : {"11", "12", "40", "79", "200"}) {
        SCOPED_TRACE(width);
        Result ours = run_zet({"t=fold", std::string("w=") + width, "-v", "words"}, {},
                              scratch.dir());
        Result peer = run_shell(std::string("fold -b -w ") + width + " words", {}, scratch.dir());
        ASSERT_EQ(peer.status, 0);
        // zet ends the pieces of a folded last line with CR LF, fold not the last.
        std::string expected = peer.out;
        if (std::stoi(width) < 100) expected += '\n';
        EXPECT_TRUE(without_cr(ours.out) == expected);
    }
}

// Man pages rendered here with overstrikes (bold as c BS c, underlining as
// _ BS c). col also knows reverse and half line feeds, which a page rendered
// for a terminal of 80 columns does not hold; on the rest the two agree.
TEST(LineFilters, ManAgreesWithColOnRenderedPages) {
    ZET_POSIX_ONLY("man and col run through bash");
    if (run_shell("command -v man && command -v col").status != 0)
        GTEST_SKIP() << "man or col is not installed";
    Scratch scratch;
    int compared = 0;
    for (const char* page : {"ls", "grep", "tar", "bash"}) {
        Result rendered = run_shell(std::string("LC_ALL=C MAN_KEEP_FORMATTING=1 MANWIDTH=80 ") +
                                    "man -P cat " + page + " 2>/dev/null");
        if (rendered.status != 0 || rendered.out.find('\b') == std::string::npos) continue;
        SCOPED_TRACE(page);
        scratch.write("page", rendered.out);
        Result ours = run_zet({"t=man", "-v", "page"}, {}, scratch.dir());
        Result peer = run_shell("LC_ALL=C col -bx < page", {}, scratch.dir());
        EXPECT_EQ(ours.out.find('\b'), std::string::npos);
        EXPECT_TRUE(without_cr(ours.out) == peer.out);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no man page renders with overstrikes here";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// German man pages rendered for a UTF-8 terminal: bold umlauts and dashes are
// sequences of several bytes around a BS, which col reads as characters.
TEST(LineFilters, ManAgreesWithColOnGermanPages) {
    ZET_POSIX_ONLY("groff and col run through bash");
    if (run_shell("command -v groff && command -v col && command -v zcat").status != 0)
        GTEST_SKIP() << "groff, col or zcat is not installed";
    Result pages = run_shell("ls /usr/share/man/de/man1/*.1.gz 2>/dev/null | head -60");
    Scratch scratch;
    int compared = 0;
    for (const std::string& page : lines_of(pages.out)) {
        Result rendered =
            run_shell("zcat " + page + " | MANWIDTH=80 groff -man -Tutf8 -P-c 2>/dev/null");
        if (rendered.status != 0 || rendered.out.find('\b') == std::string::npos) continue;
        SCOPED_TRACE(page);
        scratch.write("page", rendered.out);
        Result ours = run_zet({"t=man", "-v", "page"}, {}, scratch.dir());
        Result peer = run_shell("LC_ALL=C.UTF-8 col -bx < page", {}, scratch.dir());
        EXPECT_TRUE(without_cr(ours.out) == peer.out);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no German man page (manpages-de) renders here";
}


std::string without_whitespace(std::string text) {
    std::erase_if(text, [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); });
    return text;
}

// Every output line fits the width (a word longer than the width is cut),
// no byte but the blanks at the breaks is lost or added, and every line that
// fitted stays as it was, with its LF.
TEST(LineFilters, FoldOnALicenceText) {
    const std::filesystem::path licence = "/usr/share/common-licenses/GPL-3";
    if (!std::filesystem::exists(licence)) GTEST_SKIP() << licence << " is not here";
    std::string text = read_file(licence);
    for (std::size_t width : {11, 20, 40, 79, 132}) {
        SCOPED_TRACE(width);
        // i=: on Windows "/usr/..." is the /u switch.
        Result ours = run_zet({"t=fold", "w=" + std::to_string(width), "-v", "i=" + licence.string()});
        ASSERT_EQ(ours.status, 0);
        std::vector<std::string> kept, fitting;
        for (const std::string& line : lines_of(ours.out)) {
            EXPECT_LE(line.size() - (line.ends_with('\r') ? 1 : 0), width) << line;
            if (!line.ends_with('\r')) kept.push_back(line);
        }
        for (const std::string& line : lines_of(text))
            if (line.size() + 1 <= width) fitting.push_back(line);
        EXPECT_TRUE(kept == fitting);
        EXPECT_TRUE(without_whitespace(ours.out) == without_whitespace(text));
    }
}

// The C headers of this machine, joined, through leading and trailing and
// through sed, where [[:space:]] is the same six bytes in the C locale: sed
// ends each line with the CR LF that zet writes, and a line that leading
// leaves empty becomes CR LF. The lines of 990 bytes or more, which zet takes
// in parts, are left out.
TEST(LineFilters, LeadingAndTrailingAgreeWithSedOnTheHeadersHere) {
    ZET_POSIX_ONLY("sed runs through bash");
    if (run_shell("ls /usr/include/*.h && command -v sed && command -v awk").status != 0)
        GTEST_SKIP() << "no C headers in /usr/include, or no sed or awk";
    Scratch scratch;
    ASSERT_EQ(run_shell("cat /usr/include/*.h | LC_ALL=C awk 'length($0) < 990' > headers", {},
                        scratch.dir())
                  .status,
              0);
    struct Case {
        const char* transformation;
        const char* sed;
    };
    for (Case c : {Case{"t=leading", "s/^[[:space:]]*//; s/^$/\r/"},
                   Case{"t=trailing", "s/[[:space:]]*$/\r/"}}) {
        SCOPED_TRACE(c.transformation);
        Result ours = run_zet({c.transformation, "-v", "headers"}, {}, scratch.dir());
        Result peer = run_shell(std::string("LC_ALL=C sed '") + c.sed + "' headers", {}, scratch.dir());
        ASSERT_EQ(ours.status, 0);
        ASSERT_EQ(peer.status, 0);
        EXPECT_GT(peer.out.size(), 100000u);
        EXPECT_TRUE(ours.out == peer.out);
    }
}

}  // namespace
}  // namespace zet::testing
