// html_txt over the real HTML pages of this machine's /usr/share/doc: no tag
// left in the text, every link and image numbered once, every link with an
// href in the footnotes, each footnote on one line, footnotes last.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/charset.h"
#include "html/html_txt.h"
#include "support/capture.h"

namespace zet::html {
namespace {

namespace fs = std::filesystem;

const std::string heading = "\r\n\r\n========== FOOTNOTES ==========\r\n";

std::vector<fs::path> doc_pages() {
    std::vector<fs::path> pages;
    std::error_code error;
    fs::recursive_directory_iterator walk("/usr/share/doc",
                                          fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        if (walk->path().extension() == ".html" && walk->is_regular_file(error))
            pages.push_back(walk->path());
    return pages;
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

char lowered(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

std::string lowercase(std::string text) {
    for (char& ch : text) ch = lowered(ch);
    return text;
}

bool begins_tag(char ch) {
    return (lowered(ch) >= 'a' && lowered(ch) <= 'z') || ch == '/' || ch == '!' || ch == '?' ||
           ch == '>';
}

// The page with every written-out "<" (&lt; &#60; &#x3c;) turned into "&gt;", so
// that any "<" before a tag's first byte in the text is a tag left behind.
std::string without_escaped_less_than(const std::string& page) {
    std::string lower = lowercase(page), result;
    std::size_t done = 0;
    for (std::size_t at = lower.find('&'); at != std::string::npos; at = lower.find('&', at + 1)) {
        for (std::string_view name : {"&lt;", "&#60;", "&#x3c;"}) {
            if (lower.compare(at, name.size(), name) == 0) {
                result.append(page, done, at - done).append("&gt;");
                done = at + name.size();
            }
        }
    }
    return result.append(page, done);
}

// The page without the regions from open to close (in small letters).
std::string without(const std::string& page, std::string_view open, std::string_view close) {
    std::string lower = lowercase(page), result;
    std::size_t done = 0;
    for (std::size_t at; (at = lower.find(open, done)) != std::string::npos;) {
        result.append(page, done, at - done);
        std::size_t end = lower.find(close, at + open.size());
        done = end == std::string::npos ? page.size() : end + close.size();
    }
    return result.append(page, std::min(done, page.size()));
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f'; }

bool begins_link(const std::string& lower, std::size_t at) {
    return lower.compare(at, 2, "<a") == 0 && at + 2 < lower.size() && is_blank(lower[at + 2]);
}

// An href attribute in the tag from at: "href" after a blank, then "=" or
// its end. Quotes are not read: a title that holds " href=" would count too,
// which no page here has.
bool names_href(const std::string& lower, std::size_t at) {
    std::size_t close = std::min(lower.find('>', at), lower.size());
    for (std::size_t found = lower.find("href", at); found < close;
         found = lower.find("href", found + 1)) {
        std::size_t after = lower.find_first_not_of(" \t\r\n\f", found + 4);
        if (is_blank(lower[found - 1]) && (after >= close || lower[after] == '=')) return true;
    }
    return false;
}

// Images, and links that name an href or may.
long references_in(const std::string& page, bool links_may_name_href) {
    std::string lower = lowercase(page);
    long count = 0;
    for (std::size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1))
        if ((begins_link(lower, at) && (links_may_name_href || names_href(lower, at))) ||
            lower.compare(at, 4, "<img") == 0)
            ++count;
    return count;
}

// A tag text as its footnote shows it: cut at a NUL, each CR and LF a space,
// and beyond 4096 bytes its first 4093 and "...".
std::string as_footnote(std::string tag_text) {
    tag_text = tag_text.substr(0, tag_text.find('\0'));
    for (char& ch : tag_text)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return tag_text.size() > 4096 ? tag_text.substr(0, 4093) + "..." : tag_text;
}

// The links with an href, as their footnotes show them, in page order.
std::vector<std::string> links_with_href(const std::string& page) {
    std::string lower = lowercase(page);
    std::vector<std::string> links;
    for (std::size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
        if (!begins_link(lower, at)) continue;
        std::size_t close = lower.find('>', at);
        if (close == std::string::npos) close = lower.size();
        if (!names_href(lower, at)) continue;
        links.push_back(as_footnote(page.substr(at + 1, close - at - 1)));
    }
    return links;
}

struct Marker {
    char letter;
    long number;
};

std::vector<Marker> markers_in(const std::string& text) {
    std::vector<Marker> markers;
    for (std::size_t at = text.find(" ["); at != std::string::npos; at = text.find(" [", at + 1)) {
        if (at + 4 >= text.size() || (text[at + 2] != 'L' && text[at + 2] != 'I') ||
            text[at + 3] != ':')
            continue;
        std::size_t end = text.find("] ", at + 4);
        if (end == std::string::npos || end == at + 4 ||
            text.find_first_not_of("0123456789", at + 4) != end)
            continue;
        markers.push_back({text[at + 2], std::stol(text.substr(at + 4, end - at - 4))});
    }
    return markers;
}

std::string footnote_prefix(const Marker& marker) {
    return std::string(1, marker.letter) + ":" + std::to_string(marker.number) + ".  ";
}

// The footnote lines, one per marker and in its order, each "L:n.  tag text"
// on one line, the tag text found after a "<" in the page, in order. Gives
// the tag texts of the links.
void check_footnotes(const std::string& page, const std::vector<Marker>& markers,
                     const std::string& footnotes, std::vector<std::string>& links) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < footnotes.size();) {
        std::size_t end = footnotes.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the footnotes do not end in CR LF";
            return;
        }
        lines.push_back(footnotes.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(lines.size(), markers.size());
    std::string page_as_footnotes = page;
    for (char& ch : page_as_footnotes)
        if (ch == '\r' || ch == '\n') ch = ' ';
    std::size_t in_page = 0;
    for (std::size_t i = 0; i < std::min(lines.size(), markers.size()); ++i) {
        std::string prefix = footnote_prefix(markers[i]);
        const std::string& line = lines[i];
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a line end in " << line;
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << "footnote " << markers[i].number;
        std::string tag_text = line.substr(prefix.size());
        in_page = page_as_footnotes.find("<" + tag_text, in_page);
        ASSERT_NE(in_page, std::string::npos)
            << "footnote " << markers[i].number << " " << tag_text;
        if (markers[i].letter == 'L') links.push_back(tag_text);
    }
}

// Valid UTF-8: no stray continuation byte, no sequence cut short, too long
// for its character, a surrogate or beyond 10FFFF.
bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        unsigned char lead = byte(at);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xc2 && lead <= 0xdf ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
        if (length == 0 || at + length > bytes.size()) return false;
        unsigned long ch = length == 1 ? lead : lead & (0x7f >> length);
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(at + i) & 0xc0) != 0x80) return false;
            ch = ch << 6 | (byte(at + i) & 0x3f);
        }
        static constexpr unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ch < least[length] || ch > 0x10ffff || (ch >= 0xd800 && ch <= 0xdfff)) return false;
        at += length;
    }
    return true;
}

// A page that declares UTF-8 comes out in UTF-8 alone, its entities and its
// footnotes too.
TEST(HtmlTxtPages, PagesDeclaringUtf8ComeOutAsValidUtf8) {
    std::vector<fs::path> pages = doc_pages();
    if (pages.empty()) GTEST_SKIP() << "no HTML pages under /usr/share/doc on this machine";
    int declaring = 0;
    for (const fs::path& path : pages) {
        std::string page = read_file(path);
        auto head = reinterpret_cast<const std::uint8_t*>(page.data());
        if (declared_charset({head, page.size()}) != Declared::utf8) continue;
        ++declaring;
        EXPECT_TRUE(is_valid_utf8(testing::capture(page, [] { html_txt(true); }).out)) << path;
    }
    if (declaring == 0) GTEST_SKIP() << "no page here declares UTF-8";
}

// With -u every page comes out in UTF-8: those in UTF-8 and the others.
TEST(HtmlTxtPages, WithUtf8OptionEveryPageComesOutAsValidUtf8) {
    std::vector<fs::path> pages = doc_pages();
    if (pages.empty()) GTEST_SKIP() << "no HTML pages under /usr/share/doc on this machine";
    for (const fs::path& path : pages) {
        std::string page = read_file(path);
        EXPECT_TRUE(is_valid_utf8(testing::capture(page, [] { html_txt(true, true); }).out))
            << path;
        std::string latin1 = "<meta charset=iso-8859-1>" + page;  // read as windows-1252
        EXPECT_TRUE(is_valid_utf8(testing::capture(latin1, [] { html_txt(true, true); }).out))
            << path;
    }
}

TEST(HtmlTxtPages, ConvertRealPagesCleanly) {
    std::vector<fs::path> pages = doc_pages();
    if (pages.empty()) GTEST_SKIP() << "no HTML pages under /usr/share/doc on this machine";
    for (const fs::path& path : pages) {
        SCOPED_TRACE(path.string());
        std::string page = without_escaped_less_than(read_file(path));
        std::string out = testing::capture(page, [] { html_txt(true); }).out;
        std::size_t split = out.find(heading);
        ASSERT_NE(split, std::string::npos);
        std::string text = out.substr(0, split);
        std::string footnotes = out.substr(split + heading.size());

        for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
            ASSERT_FALSE(at + 1 < text.size() && begins_tag(text[at + 1])) << text.substr(at, 40);

        std::vector<Marker> markers = markers_in(text);
        for (std::size_t i = 0; i < markers.size(); ++i) ASSERT_EQ(markers[i].number, long(i + 1));
        // Links inside comments, scripts and styles are not links, and
        // neither are anchors without an href.
        std::string uncommented = without(page, "<!--", "-->");
        std::string shown =
            without(without(uncommented, "<script", "</script>"), "<style", "</style>");
        EXPECT_LE(long(markers.size()), references_in(uncommented, true));
        EXPECT_GE(long(markers.size()), references_in(shown, false));

        std::vector<std::string> links;
        check_footnotes(page, markers, footnotes, links);
        if (HasFatalFailure()) return;

        // Every link with an href outside comments and scripts has its footnote.
        std::size_t found = 0;
        for (const std::string& link : links_with_href(shown)) {
            while (found < links.size() && links[found] != link) ++found;
            ASSERT_LT(found, links.size()) << "no footnote for <" << link << ">";
            ++found;
        }
    }
}

}  // namespace
}  // namespace zet::html
