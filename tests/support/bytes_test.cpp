/*
 * Checks the text of a failed byte comparison, and the escaping used for it, by calling the
 * comparison directly and searching its message, so that a mismatch is the expected result here
 * and not a test failure.
 */
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace zet::testing {
namespace {

std::string message_of(std::string_view got, std::string_view expected) {
    // message() points into the temporary result, so the std::string returned here copies the text
    // before that result is gone.
    return same_bytes("got", "expected", got, expected).message();
}

TEST(SameBytes, ShowsBothLengthsTheOffsetAndTheBytesAroundIt) {
    std::string expected(100000, 'a');
    std::string got = expected;
    got[50000] = '\r';
    std::string message = message_of(got, expected);
    EXPECT_NE(message.find("at byte 50000"), std::string::npos) << message;
    EXPECT_NE(message.find("lengths: 100000 got, 100000 expected"), std::string::npos) << message;
    // Sixteen bytes before the mark, then the CR and 15 after it: 32 in all.
    EXPECT_NE(message.find("\"..." + std::string(16, 'a') + "|\\r" + std::string(15, 'a') + "...\""),
              std::string::npos)
        << message;
    EXPECT_LT(message.size(), 400u) << "the whole buffers are not printed";
}

TEST(SameBytes, NamesTheEndOfTheShorterOne) {
    std::string message = message_of("abc", "abc\r\n");
    EXPECT_NE(message.find("at byte 3"), std::string::npos) << message;
    EXPECT_NE(message.find("got:      \"abc|\""), std::string::npos) << message;
    EXPECT_NE(message.find("expected: \"abc|\\r\\n\""), std::string::npos) << message;
}

TEST(SameBytes, EscapesEveryByteThatIsNotPrintable) {
    // The explicit length of 10 keeps the NUL from ending the literal.
    EXPECT_EQ(escaped(std::string("a\0\b\t\n\r\\\"\x1a\xff", 10)), "a\\0\\b\\t\\n\\r\\\\\\\"\\x1a\\xff");
    EXPECT_TRUE(same_bytes("got", "expected", "same", "same"));
}

}  // namespace
}  // namespace zet::testing
