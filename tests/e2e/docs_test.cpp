// Every example in the README and the man page runs and gives what they show,
// and the man page renders without a warning.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/table_names.h"

namespace zet::testing {
namespace {

struct Example {
    std::string command;
    std::string output;
};

std::string trimmed_right(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

// The "$ command" lines of a text and the lines shown after each, up to an empty
// line or the next command. prefix is what starts every line of an example.
std::vector<Example> examples_in(const std::string& text, const std::string& prefix) {
    std::vector<Example> found;
    std::istringstream lines(text);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix + "$ ", 0) == 0) {
            found.push_back({line.substr(prefix.size() + 2), ""});
            inside = true;
        } else if (inside && line.rfind(prefix, 0) == 0 && line.size() > prefix.size()) {
            found.back().output += trimmed_right(line.substr(prefix.size())) + "\n";
        } else {
            inside = false;
        }
    }
    return found;
}

// The plain text of roff lines between .EX and .EE.
std::string man_examples(const std::string& roff) {
    std::string plain;
    std::istringstream lines(roff);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == ".EX") inside = true;
        else if (line == ".EE") inside = false, plain += "\n";
        else if (inside) {
            std::string text;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 4, "\\(aq") == 0) text += '\'', i += 3;
                else if (line.compare(i, 2, "\\e") == 0) text += '\\', i += 1;
                else if (line.compare(i, 2, "\\-") == 0) text += '-', i += 1;
                else if (line.compare(i, 4, "\\(ga") == 0) text += '`', i += 3;
                else text += line[i];
            }
            plain += text + "\n";
        }
    }
    return plain;
}

void check_examples(const std::vector<Example>& examples) {
    ASSERT_FALSE(examples.empty());
    for (const Example& example : examples) {
        SCOPED_TRACE(example.command);
        Result result = run_shell(example.command);
        std::istringstream lines(result.out);
        std::string got;
        for (std::string line; std::getline(lines, line);) got += trimmed_right(line) + "\n";
        EXPECT_EQ(got, example.output);
        EXPECT_EQ(result.err, "");
    }
}

TEST(Docs, ReadmeExamplesRunAsShown) {
    ZET_POSIX_ONLY("the examples are shell commands");
    check_examples(examples_in(source_file("README.md"), "    "));
}

TEST(Docs, ManPageExamplesRunAsShown) {
    ZET_POSIX_ONLY("the examples are shell commands");
    check_examples(examples_in(man_examples(source_file("doc/zet.1")), ""));
}

// The entries that begin a transformation's description, in the order they
// stand: "`fold` (9):" in the README, ".BR fold \" (9)\"" in the man page.
std::vector<std::string> entries_in(const std::string& text, const std::string& before,
                                    const std::string& between, const std::string& after) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(before, 0) != 0) continue;
        std::size_t end = line.find(between, before.size());
        if (end == std::string::npos) continue;
        std::string name = line.substr(before.size(), end - before.size());
        std::string rest = line.substr(end + between.size());
        std::size_t digits = rest.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos || rest.compare(digits, after.size(), after) != 0)
            continue;
        found.push_back(name + " (" + rest.substr(0, digits) + ")");
    }
    return found;
}

// Each row of the table has its entry in the README and the man page, with its
// number, in the order of the table; a new row that is not documented yet, or
// an entry left behind, shows here.
TEST(Docs, ReadmeAndManPageDescribeEveryTransformationOfTheTable) {
    std::vector<std::string> rows;
    for (const std::string& name : transformation_names())
        rows.push_back(name + " (" + std::to_string(rows.size() + 1) + ")");
    EXPECT_EQ(entries_in(source_file("README.md"), "`", "` (", "):"), rows);
    EXPECT_EQ(entries_in(source_file("doc/zet.1"), ".BR ", " \" (", ")\""), rows);
}

TEST(Docs, ManPageRendersWithoutWarnings) {
    ZET_POSIX_ONLY("groff runs through bash");
    if (run_shell("command -v groff").status != 0) GTEST_SKIP() << "groff is not installed";
    Result result = run_shell("groff -man -Tutf8 -ww -z " + std::string(ZET_SOURCE_DIR) + "/doc/zet.1");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "CAVEATS",
                                "FILES", "EXAMPLES"})
        EXPECT_NE(source_file("doc/zet.1").find(std::string(".SH ") + section), std::string::npos)
            << section;
}

}  // namespace
}  // namespace zet::testing
