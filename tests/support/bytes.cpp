/*
 * Compares two byte strings for the tests and, when they differ, reports the first differing
 * offset, both lengths and a short printable excerpt of each. The offset is found once and used to
 * cut both excerpts, so they line up at the same byte.
 */
#include "support/bytes.h"

#include <algorithm>
#include <cstddef>

namespace zet::testing {
namespace {

// The first offset where the two differ, or the shorter length when one is
// the start of the other.
std::size_t first_difference(std::string_view a, std::string_view b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Never beyond either length. It may equal one of them, for which substr gives an empty piece.
    return at;
}

// 16 bytes before the offset and 16 from it on.
std::string around(std::string_view bytes, std::size_t at) {
    // The offset is unsigned, so subtracting 16 from a smaller one would wrap. Offset 20 shows
    // bytes 4 to 35, with the bar before byte 20.
    std::size_t from = at < 16 ? 0 : at - 16;
    std::size_t to = std::min(bytes.size(), at + 16);
    return (from > 0 ? "..." : "") + escaped(bytes.substr(from, at - from)) + "|" +
           escaped(bytes.substr(at, to - at)) + (to < bytes.size() ? "..." : "");
}

}  // namespace

std::string escaped(std::string_view bytes) {
    std::string shown;
    for (char ch : bytes) {
        // Where char is signed, bytes from 128 up would be negative and index outside the hex
        // digits below.
        auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '\\': shown += "\\\\"; break;
        case '"': shown += "\\\""; break;
        case '\0': shown += "\\0"; break;
        case '\b': shown += "\\b"; break;
        case '\t': shown += "\\t"; break;
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        default:
            if (byte >= 32 && byte < 127) {
                shown += ch;
            } else {
                static constexpr char hex[] = "0123456789abcdef";
                // Two digits each time: byte 31 becomes \x1f.
                shown += "\\x";
                shown += hex[byte >> 4];
                shown += hex[byte & 15];
            }
        }
    }
    return shown;
}

::testing::AssertionResult same_bytes(const char* got_text, const char* expected_text,
                                      std::string_view got, std::string_view expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t at = first_difference(got, expected);
    return ::testing::AssertionFailure()
           << got_text << " differs from " << expected_text << " at byte " << at << "\n"
           << "  lengths: " << got.size() << " got, " << expected.size() << " expected\n"
           << "  got:      \"" << around(got, at) << "\"\n"
           << "  expected: \"" << around(expected, at) << "\"";
}

}  // namespace zet::testing
