/*
 * Tables of sample texts and keys run through the command line helpers, with the expected results
 * written out beside them, so a row is all a new case takes. A failing row names its text or key
 * in the message, and the loop goes on to the rest.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/arguments.h"
#include "cli/transformations.h"
#include "cli/usage.h"

namespace zet::cli {
namespace {

// Leading blanks and one sign are taken, and reading stops at the first character that is no
// digit, so "- 3" gives 0. Results are signed 16-bit: 65550 less 65536 is 14, and 32768 comes out
// as -32768.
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
    // The neighbours of A to Z and a to z, and two bytes above 127 that differ by 32 as a letter's
    // two cases do, must stay as they are.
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
    // "DO" gives 0: the lookup folds no case, so a key has to be lowercase before it gets here.
    for (const Case& c : cases) EXPECT_EQ(transformation_for_key(c.key), c.transformation) << c.key;
}

// Two lines of head, a line per row of the table, and the synonyms and the
// alternate form in six lines: the program's name in the first and the last.
TEST(UsageText, NamesTheProgramAtTheHeadAndInTheAlternateForm) {
    std::string text = usage_text("ZET.EXE");
    auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(lines, 2 + transformations.size() + 6);
    EXPECT_EQ(text.rfind("Use:  ZET.EXE  [i=in_file]", 0), 0u);
    EXPECT_NE(text.find("\nAlternate form:  ZET.EXE in_file out_file t=transformation\n"),
              std::string::npos);
    // The name passed in is uppercase, so a lowercase one could only be fixed in the text itself.
    EXPECT_EQ(text.find("zet"), std::string::npos) << "a name of its own";
}

}  // namespace
}  // namespace zet::cli
