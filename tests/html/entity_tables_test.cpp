/*
 * Checks the entity tables against themselves and against Python. The Latin-1 names are found by
 * position, code less first_entity_code, while the old spellings and the text entities carry their
 * codes with them. The last test hands the Latin-1 names and the text entities to a python3
 * process and reads back the rows that disagree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "html/entity_tables.h"

namespace zet::html {
namespace {

std::string_view name_of(int code) { return entity_names[code - first_entity_code]; }

std::string lowercase(std::string_view name) {
    std::string lowered(name);
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lowered;
}

TEST(EntityNames, KnownCodes) {
    EXPECT_EQ(name_of(160), "nbsp");
    EXPECT_EQ(name_of(255), "yuml");
    EXPECT_EQ(name_of(173), "shy");
    EXPECT_EQ(name_of(215), "times");
    EXPECT_EQ(name_of(247), "divide");
    EXPECT_EQ(name_of(166), "brvbar");
    EXPECT_EQ(name_of(175), "macr");
    EXPECT_EQ(name_of(171), "laquo");
}

TEST(EntityNames, CapitalsDifferFromTheCode32HigherOnlyInCase) {
    std::set<std::string_view> distinct(entity_names.begin(), entity_names.end());
    EXPECT_EQ(distinct.size(), 96u);
    int capitals = 0;
    for (int code = 192; code <= 222; ++code) {
        if (code == 215) continue;
        EXPECT_EQ(lowercase(name_of(code)), name_of(code + 32)) << code;
        EXPECT_NE(name_of(code), name_of(code + 32)) << code;
        ++capitals;
    }
    EXPECT_EQ(capitals, 30);
    for (std::string_view name : entity_names) {
        EXPECT_GE(name.size(), 3u);
        EXPECT_LE(name.size(), 6u);
    }
}

// The names read as text: all different, in code order, none lowercasing like
// a Latin-1 name (those are matched first), texts of printable ASCII.
TEST(EntityNames, TextEntitiesAreDistinctAndShownInAscii) {
    std::set<std::string> lowered;
    // Results of insert are ignored here, since a capital and its small letter fall together once
    // lowercased.
    for (std::string_view name : entity_names) lowered.insert(lowercase(name));
    // Here each insert must succeed: an old spelling may match neither a table name nor another
    // old one, even in other case.
    for (auto [old, code] : old_entity_names) EXPECT_TRUE(lowered.insert(lowercase(old)).second);
    std::set<std::string_view> names;
    // Starting at 255 makes the first text entity lie beyond Latin-1, and the strict comparison
    // below also rules out two entities with one code.
    int last_code = 255;
    for (const TextEntity& entity : text_entities) {
        SCOPED_TRACE(std::string(entity.name));
        EXPECT_TRUE(names.insert(entity.name).second);
        EXPECT_EQ(lowered.count(lowercase(entity.name)), 0u);
        EXPECT_GT(entity.code, last_code);
        last_code = entity.code;
        EXPECT_GE(entity.text.size(), 1u);
        EXPECT_LE(entity.text.size(), 4u);
        for (char ch : entity.text) EXPECT_TRUE(ch >= 32 && ch < 127);
    }
}

// Each name is the one that HTML gives the character of its code, as Python's
// html.entities knows them (the names of HTML 4 and of HTML5 alike): so are
// the Latin-1 names that txt_html writes.
TEST(EntityNames, AgreeWithPythonHtmlEntities) {
#ifdef _WIN32
    GTEST_SKIP() << "python3 runs through the POSIX shell";
#else
    // A trial import tells a missing python3 or module, which skips the test, from a real
    // disagreement, which fails it.
    if (std::system("python3 -c 'import html.entities' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 with html.entities is not installed";
    std::string rows;
    auto add_row = [&rows](std::string_view name, std::size_t code) {
        // The leading blank makes each row, such as " nbsp:160", an argument of its own in the
        // shell command.
        rows.append(" ").append(name).append(":").append(std::to_string(code));
    };
    for (std::size_t i = 0; i < entity_names.size(); ++i)
        add_row(entity_names[i], first_entity_code + i);
    for (const TextEntity& entity : text_entities)
        add_row(entity.name, static_cast<std::size_t>(entity.code));
    // The script stands in single quotes for the shell, so it uses only double quotes itself. It
    // prints each row that disagrees, then the number of rows received.
    std::string command =
        "python3 -c 'import html.entities as e, sys\n"
        "for row in sys.argv[1:]:\n"
        "    name, code = row.split(\":\")\n"
        "    if e.name2codepoint.get(name) != int(code) or e.html5.get(name + \";\") != chr(int(code)):\n"
        "        print(row, end=\" \")\n"
        "print(len(sys.argv) - 1)' " +
        rows;
    std::FILE* python = ::popen(command.c_str(), "r");
    ASSERT_NE(python, nullptr);
    std::string out;
    char buffer[256];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, python)) out.append(buffer, got);
    // The pipe is read to its end before pclose waits for the process, which could otherwise block
    // on a full pipe or fail writing to a closed one.
    ASSERT_EQ(::pclose(python), 0);
    // With no disagreement the output is the count alone; the count also shows that all the rows
    // arrived.
    EXPECT_EQ(out, std::to_string(entity_names.size() + text_entities.size()) + "\n")
        << "rows before the count disagree";
#endif
}

}  // namespace
}  // namespace zet::html
