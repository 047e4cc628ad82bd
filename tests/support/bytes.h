#pragma once
// Byte strings compared so that a failure can be read: both lengths, the first
// offset where they differ and up to 32 bytes around it from each, escaped,
// instead of two whole buffers of perhaps a megabyte.
//   EXPECT_SAME_BYTES(got.out, expected);

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zet::testing {

// Printable ASCII as it is, a backslash, a quote and the C escapes named, every
// other byte as \xHH.
std::string escaped(std::string_view bytes);

// For EXPECT_PRED_FORMAT2; the "|" in the message marks the first difference.
::testing::AssertionResult same_bytes(const char* got_text, const char* expected_text,
                                      std::string_view got, std::string_view expected);

}  // namespace zet::testing

#define EXPECT_SAME_BYTES(got, expected) \
    EXPECT_PRED_FORMAT2(::zet::testing::same_bytes, got, expected)
#define ASSERT_SAME_BYTES(got, expected) \
    ASSERT_PRED_FORMAT2(::zet::testing::same_bytes, got, expected)
