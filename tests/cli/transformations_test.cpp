#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "cli/arguments.h"
#include "cli/transformations.h"
#include "cli/usage.h"

namespace zet::cli {
namespace {

// The usage text keeps its own fixed order; every row of the table stands in
// it as a line "    <name> ..." between its second line and its empty line,
// and nothing else does.
TEST(TransformationTable, EveryRowIsListedInTheUsageText) {
    std::istringstream text(usage_text("zet"));
    std::string line;
    std::set<std::string> listed;
    for (int number = 1; std::getline(text, line) && !(number > 2 && line.empty()); ++number)
        if (number > 2) listed.insert(line.substr(4, line.find(' ', 4) - 4));
    std::set<std::string> rows;
    for (const Transformation& row : transformations) rows.emplace(row.name);
    EXPECT_EQ(listed, rows);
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
    EXPECT_EQ(transformation_numbered(0), nullptr);
    EXPECT_EQ(transformation_numbered(15), nullptr);
    EXPECT_EQ(transformation_numbered(-1), nullptr);
    EXPECT_EQ(transformation_numbered(14)->name, "man");
}

}  // namespace
}  // namespace zet::cli
