#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/transformations.h"
#include "cli/usage.h"
#include "support/table_names.h"

namespace zet::cli {
namespace {

// The transformation lines of the usage text: "    <name> ..." (four spaces,
// a lowercase name).
std::vector<std::string> names_in_usage_text() {
    std::istringstream text(usage_text("zet"));
    std::vector<std::string> names;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("    ", 0) != 0 || line.size() < 5 || !islower(line[4])) continue;
        names.push_back(line.substr(4, line.find(' ', 4) - 4));
    }
    return names;
}

// The usage text keeps its own fixed order; every row of the table stands in
// it once, and nothing else does.
TEST(TransformationTable, EveryRowIsListedInTheUsageText) {
    std::vector<std::string> listed = names_in_usage_text();
    std::multiset<std::string> listed_names(listed.begin(), listed.end());
    std::multiset<std::string> rows;
    for (const Transformation& row : transformations) rows.emplace(row.name);
    EXPECT_EQ(listed_names, rows);
}

// The fuzz targets, the completions and the end-to-end tests take the names
// from what the build reads in the table's rows: a row it misses would drop out
// of all of them without a word.
TEST(TransformationTable, TheBuildReadsEveryRow) {
    std::vector<std::string> rows;
    for (const Transformation& row : transformations) rows.emplace_back(row.name);
    EXPECT_EQ(testing::transformation_names(), rows);
}

TEST(TransformationTable, EveryKeySelectsItsOwnRow) {
    std::set<std::string_view> seen;
    for (const Transformation& row : transformations) {
        EXPECT_EQ(row.keys[0].size(), 2u) << row.name;
        EXPECT_EQ(row.name.substr(0, 2), row.keys[0]) << "the first key begins the name";
        for (std::string_view key : row.keys) {
            if (key.empty()) continue;
            EXPECT_TRUE(seen.insert(key).second) << "key " << key << " in two rows";
            EXPECT_EQ(transformation_for_key(key), row.number) << key;
        }
    }
}

TEST(TransformationTable, NumbersOutsideTheTableHaveNoRow) {
    auto count = static_cast<std::int16_t>(transformations.size());
    EXPECT_EQ(transformation_numbered(0), nullptr);
    EXPECT_EQ(transformation_numbered(static_cast<std::int16_t>(count + 1)), nullptr);
    EXPECT_EQ(transformation_numbered(-1), nullptr);
    EXPECT_EQ(transformation_numbered(1), &transformations.front());
    EXPECT_EQ(transformation_numbered(count), &transformations.back());
}

}  // namespace
}  // namespace zet::cli
