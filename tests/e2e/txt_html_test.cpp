// txt_html through the command line, and on the licence texts of this machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "e2e/harness.h"

namespace zet::testing {
namespace {

using namespace std::string_literals;

// It ends in the first <P>, so the first paragraph of the text needs no mark of its own. fault_in
// and text_of cut out the body by the lengths of head and tail.
const std::string head = "<HTML><HEAD><TITLE>No title</TITLE></HEAD>\r\n<BODY>\r\n<P>";
const std::string tail = "\r\n</BODY>\r\n</HTML>\r\n";

// The binary row gives three bytes for four: a space, then 0x80 and 0x9f less their top bit, 0 and
// 0x1f. The s suffix keeps the NULs, where a plain literal would end at the first.
TEST(TxtHtml, Conversions) {
    check_conversions({
        {"empty", {"t=txt_html"}, "", head + tail},
        {"DOS text", {"t=tx"}, "R&D \xe9t\xe9\r\n\r\n<end>\r\n",
         head + "R&amp;D &eacute;t&eacute;\r\n\r\n<P>&lt;end&gt;\r\n" + tail},
        {"binary bytes", {"t=txt_html"}, "\0\x7f\x80\x9f"s, head + " \0\x1f"s + tail},
        {"broken bar and macron", {"t=txt_html"}, "\xa6\xaf", head + "&brvbar;&macr;" + tail},
    });
}

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps CR LF as it stands on Windows too. A file that can't be opened gives an
    // empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// What a page must hold to be well-formed: every line ends in CR LF, a paragraph
// mark only opens the line after a blank one, and outside the markup zet writes
// there is no "<", ">", "&" and no byte above 127. Gives the first fault found.
std::string fault_in(const std::string& page) {
    if (page.rfind(head, 0) != 0) return "no page head";
    // Head and tail may not share bytes, or the length of the body taken below would wrap round.
    if (page.size() < head.size() + tail.size() ||
        page.compare(page.size() - tail.size(), tail.size(), tail) != 0)
        return "no page tail";
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n' && (i == 0 || page[i - 1] != '\r'))
            return "bare LF at " + std::to_string(i);
        if (page[i] == '\r' && (i + 1 == page.size() || page[i + 1] != '\n'))
            return "bare CR at " + std::to_string(i);
    }
    std::string body = page.substr(head.size(), page.size() - head.size() - tail.size());
    // Each mark is cut out once checked and the search goes on from the same place, so a "<" still
    // in the body afterwards is a fault.
    for (std::size_t mark = body.find("<P>"); mark != std::string::npos;
         mark = body.find("<P>", mark)) {
        // A blank line shows as two line ends, 4 bytes. In "\r\n<P>" the mark is at 2 and fails.
        if (mark < 4 || body.compare(mark - 4, 4, "\r\n\r\n") != 0)
            return "paragraph mark not after a blank line at " + std::to_string(mark);
        body.erase(mark, 3);
    }
    const std::set<std::string> names = {"quot", "amp", "lt", "gt"};
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Where char is signed, a byte above 127 is negative and would pass the test below.
        unsigned char ch = static_cast<unsigned char>(body[i]);
        if (ch > 127 || ch == '<' || ch == '>') return "raw byte " + std::to_string(ch);
        if (ch != '&') continue;
        // For "&amp;" at 0 the semicolon is at 4, and the 3 characters from 1 are the name.
        std::size_t end = body.find(';', i);
        if (end == std::string::npos || !names.count(body.substr(i + 1, end - i - 1)))
            return "raw & at " + std::to_string(i);
    }
    return "";
}

// No escape begins another, so their order doesn't matter.
const std::pair<std::string_view, char> escapes[] = {
    {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};

// The text back from the page: markup and CRs removed, the escapes undone.
std::string text_of(const std::string& page) {
    // Cuts by length without looking at the contents, so the page must have passed the head and
    // tail checks of fault_in.
    std::string body = page.substr(head.size(), page.size() - head.size() - tail.size());
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body.compare(i, 3, "<P>") == 0) {
            i += 2;
            continue;
        }
        if (body[i] == '\r') continue;
        bool escaped = false;
        // One pass, never reading its own output: "&amp;lt;" gives "&lt;", not "<". The jump is
        // one short because the outer loop adds the last step.
        for (auto [escape, ch] : escapes) {
            if (body.compare(i, escape.size(), escape) == 0) {
                text += ch;
                i += escape.size() - 1;
                escaped = true;
                break;
            }
        }
        if (!escaped) text += body[i];
    }
    return text;
}

TEST(TxtHtml, LicenceTextsGiveWellFormedPages) {
    const std::filesystem::path folder = "/usr/share/common-licenses";
    std::vector<std::filesystem::path> licences;
    // With an error code a missing folder gives an empty listing instead of an exception, and the
    // test is skipped.
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        if (entry.is_regular_file()) licences.push_back(entry.path());
    if (licences.empty()) GTEST_SKIP() << "no licence texts in " << folder;
    for (const auto& licence : licences) {
        SCOPED_TRACE(licence.string());
        std::string text = read_file(licence);
        // i=: on Windows "/usr/..." is the /u switch.
        Result page = run_zet({"t=txt_html", "-v", "i=" + licence.string()});
        ASSERT_EQ(page.status, 0);
        EXPECT_EQ(fault_in(page.out), "");
        // Only such text can come back whole: text_of drops every CR, and the binary row above
        // shows that NUL and 127 don't both survive.
        bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
            unsigned char b = static_cast<unsigned char>(ch);
            return b != '\r' && b != 0 && b < 127;
        });
        if (plain) {
            EXPECT_TRUE(text_of(page.out) == text) << "the text does not come back whole";
        }
    }
}

}  // namespace
}  // namespace zet::testing
