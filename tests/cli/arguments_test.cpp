#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "cli/usage.h"

namespace zet::cli {
namespace {

TEST(ParseNumber, ReadsLikeTheDosRuntime) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},          {"abc", 0},        {"12", 12},         {"  \t7", 7},
        {"+9", 9},        {"-8", 8},         {"40x", 40},        {"- 3", 0},
        {"65536", 0},     {"65537", 1},      {"65550", 14},      {"-65535", 1},
        {"32767", 32767}, {"32768", -32768}, {"-32768", -32768}, {"99999999999999999999", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

TEST(Lowercase, ChangesOnlyAtoZ) {
    EXPECT_EQ(lowercase("T=DOS_Unix I=README.TXT"), "t=dos_unix i=readme.txt");
    EXPECT_EQ(lowercase("\xc9\xe9@[`{"), "\xc9\xe9@[`{");
}

TEST(TransformationKeys, TwoCharactersSelect) {
    struct Case {
        const char* key;
        int transformation;
    } cases[] = {
        {"do", 1}, {"un", 2}, {"ib", 3},  {"is", 4},  {"tx", 5},  {"ht", 6},  {"en", 7}, {"ue", 7},
        {"de", 8}, {"ud", 8}, {"fo", 9},  {"le", 10}, {"tr", 11}, {"nu", 12}, {"ta", 13}, {"ma", 14},
        {"uu", 0}, {"d", 0},  {"", 0},    {"DO", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(transformation_for_key(c.key), c.transformation) << c.key;
}

TEST(UsageText, HasTwentyTwoLinesNamingTheProgramTwice) {
    std::string text = usage_text("zet");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
    EXPECT_EQ(text.rfind("Use:  zet  [i=in_file]", 0), 0u);
    EXPECT_NE(text.find("\nAlternate form:  zet in_file out_file t=transformation\n"), std::string::npos);
}

}  // namespace
}  // namespace zet::cli
