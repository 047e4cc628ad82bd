// html_txt through the command line: pipes and files, the footnote list, and
// a working folder that it never touches.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

const std::string heading = "\r\n\r\n========== FOOTNOTES ==========\r\n";

TEST(HtmlTxtRun, Conversions) {
    check_conversions({
        {"page with a link and a list",
         {"t=html_txt"},
         "<title>T</title><p>See <a href=\"x.html\">x</a>.\n<ul><li>one<li>two</ul>",
         "\r\nT\r\n\r\n\r\n\r\nSee  [L:1] x. \r\n  * one\r\n  * two" + heading +
             "L:1.  a href=\"x.html\"\r\n"},
        {"no references, heading alone",
         {"t=ht"},
         "R&D &amp; Tom & Jerry",
         "R&D & Tom & Jerry" + heading},
        {"xref off", {"t=ht", "-x"}, "<img src=a.png>&eacute;\n", "\xe9 "},
        {"a page as pages are written today",
         {"t=ht"},
         "<td>don&rsquo;t &ndash; <a\nhref=\"x.html\"\r\ntitle=x>ChangeLog</a></td></tr>"
         "</table><table><tr><td>Related&hellip;</pre><pre>code",
         " don't -  [L:1] ChangeLog      Related... code" + heading +
             "L:1.  a href=\"x.html\"  title=x\r\n"},
    });
}

// A "footnote.tmp" of the working folder, here a symlink planted towards a
// user's file (a plain file on Windows), is neither followed nor truncated nor
// deleted.
TEST(HtmlTxtRun, WorkingFolderIsNeverTouched) {
    Scratch scratch;
    scratch.write("mine.txt", "precious");
#ifdef _WIN32
    scratch.write("footnote.tmp", "precious");
#else
    fs::create_symlink("mine.txt", scratch.path("footnote.tmp"));
#endif
    scratch.write("page.htm", "<a href=one>1</a><img src=two>");
    Result result = run_zet({"t=html_txt", "-v", "page.htm", "page.txt"}, {}, scratch.dir());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(scratch.read("page.txt"),
              " [L:1] 1 [I:2] " + heading + "L:1.  a href=one\r\nI:2.  img src=two\r\n");
    EXPECT_EQ(scratch.read("mine.txt"), "precious");
    EXPECT_EQ(scratch.read("footnote.tmp"), "precious");
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{"footnote.tmp", "mine.txt", "page.htm", "page.txt"}));
}

TEST(HtmlTxtRun, TwoRunsInOneFolderKeepTheirOwnFootnotes) {
    ZET_POSIX_ONLY("the two runs start from bash");
    Scratch scratch;
    std::string first, second;
    for (int i = 0; i < 3000; ++i) {
        first += "<a href=first" + std::to_string(i) + ">";
        second += "<img src=second" + std::to_string(i) + ">";
    }
    scratch.write("first.htm", first);
    scratch.write("second.htm", second);
    Result both =
        run_shell("zet t=ht -v first.htm first.txt & zet t=ht -v second.htm second.txt; wait", {},
                  scratch.dir());
    EXPECT_EQ(both.status, 0);
    std::string one = scratch.read("first.txt"), two = scratch.read("second.txt");
    EXPECT_EQ(one.find("second"), std::string::npos);
    EXPECT_EQ(two.find("first"), std::string::npos);
    EXPECT_TRUE(one.ends_with("L:3000.  a href=first2999\r\n"));
    EXPECT_TRUE(two.ends_with("I:3000.  img src=second2999\r\n"));
}

// A footnote list several times larger than the buffer that keeps it off the
// disk: written to the footnote file in parts, read back whole and in order.
TEST(HtmlTxtRun, FootnoteListLargerThanItsBuffer) {
    std::string page, text, footnotes;
    for (int i = 0; i < 20000; ++i) {
        page += "<a href=" + std::to_string(i) + ">";
        text += " [L:" + std::to_string(i + 1) + "] ";
        footnotes += "L:" + std::to_string(i + 1) + ".  a href=" + std::to_string(i) + "\r\n";
    }
    check_conversions({{"twenty thousand links", {"t=ht"}, page, text + heading + footnotes}});
}

// A footnote file that cannot take its lines (here the file size limit) is a
// failure too; the text stays complete, without a heading that would promise
// footnotes it lacks.
TEST(HtmlTxtRun, FootnotesThatCannotBeWrittenAreAFailure) {
    ZET_POSIX_ONLY("ulimit runs through bash");
    std::string page;
    for (int i = 0; i < 20000; ++i) page += "<a href=" + std::to_string(i) + ">";
    Result result = run_shell("trap '' XFSZ; ulimit -f 16; zet t=html_txt -v", page);
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(result.err, "Can't write to temporary file" + because(EFBIG, 0) + "\n");
    EXPECT_TRUE(result.out.ends_with(" [L:20000] "))
        << visible(result.out.substr(result.out.size() - 40));
}

}  // namespace
}  // namespace zet::testing
