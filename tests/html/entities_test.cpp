/*
 * Checks the table of entity names for the codes from 160 to 255, which is indexed by the code
 * less first_entity_code. Some names are compared one by one, then the whole table is checked for
 * duplicates, for pairs of capital and small letters, and for name lengths.
 */
#include <gtest/gtest.h>

#include <set>

#include "html/entities.h"

namespace zet::html {
namespace {

std::string_view name_of(int code) { return entity_names[code - first_entity_code]; }

TEST(EntityNames, KnownCodes) {
    EXPECT_EQ(name_of(160), "nbsp");
    EXPECT_EQ(name_of(255), "yuml");
    EXPECT_EQ(name_of(173), "shy");
    EXPECT_EQ(name_of(215), "times");
    EXPECT_EQ(name_of(247), "divide");
    EXPECT_EQ(name_of(166), "brkbar");
    EXPECT_EQ(name_of(175), "hibar");
    EXPECT_EQ(name_of(171), "laquo");
}

TEST(EntityNames, CapitalsDifferFromTheCode32HigherOnlyInCase) {
    std::set<std::string_view> distinct(entity_names.begin(), entity_names.end());
    EXPECT_EQ(distinct.size(), 96u);
    int capitals = 0;
    for (int code = 192; code <= 222; ++code) {
        // 215 and 247 are "times" and "divide", not two cases of one letter; the 31 codes less
        // this one leave 30 pairs.
        if (code == 215) continue;
        std::string lowered(name_of(code));
        for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(lowered, name_of(code + 32)) << code;
        EXPECT_NE(name_of(code), name_of(code + 32)) << code;
        ++capitals;
    }
    EXPECT_EQ(capitals, 30);
    for (std::string_view name : entity_names) {
        EXPECT_GE(name.size(), 3u);
        EXPECT_LE(name.size(), 6u);
    }
}

}  // namespace
}  // namespace zet::html
