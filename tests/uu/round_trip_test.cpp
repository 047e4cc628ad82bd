// decode of encode gives the input back, with the end line found.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/streams.h"
#include "run/settings.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/line_forms.h"
#include "uu/decode.h"
#include "uu/encode.h"

namespace zet::uu {
namespace {

using testing::capture;

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

void expect_round_trip(const std::string& input) {
    auto encoded = capture(input, [] { encode("unknown.bin"); });
    Decoded result{Ending::no_end_line};
    auto decoded = capture(encoded.out, [&] { result = decode(); }, true);
    EXPECT_SAME_BYTES(decoded.out, input) << "input of " << input.size() << " bytes";
    EXPECT_EQ(result.ending, Ending::end_line);
    // A tick per line read: the header, the data lines, the zero line, the end line.
    EXPECT_EQ(decoded.diag.size(), 2 * ((input.size() + 44) / 45 + 3));
}

TEST(RoundTrip, EveryLengthUpTo300) {
    testing::for_each_line_form([&] {
        for (std::size_t size = 0; size <= 300; ++size) expect_round_trip(random_bytes(size, size));
    });
}

// The text as an encoder that writes spaces for zero gives it, after a mailer
// or sed took the spaces off the end of each line, with CR LF or bare LF line
// ends: the same bytes come back.
std::string with_spaces_taken_off(const std::string& text, std::string_view line_end) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end - at);
        at = end + 2;
        if (!line.starts_with("begin ")) std::replace(line.begin(), line.end(), '`', ' ');
        line.erase(line.find_last_not_of(' ') + 1);
        result += line;
        result += line_end;
    }
    return result;
}

TEST(RoundTrip, SpacesTakenOffTheLineEndsLoseNothing) {
    testing::for_each_line_form([&] {
        std::vector<std::string> inputs;
        for (std::size_t size = 0; size <= 200; ++size) inputs.push_back(random_bytes(size, size));
        for (std::size_t size = 0; size <= 200; ++size) inputs.push_back(std::string(size, '\0'));
        inputs.push_back(std::string(1000, '\0') + "x" + std::string(1000, '\0'));
        for (const std::string& input : inputs) {
            std::string encoded = capture(input, [] { encode("unknown.bin"); }).out;
            for (std::string_view line_end : {"\r\n", "\n"}) {
                std::string stripped = with_spaces_taken_off(encoded, line_end);
                Decoded result{Ending::no_end_line};
                auto decoded = capture(stripped, [&] { result = decode(); });
                EXPECT_SAME_BYTES(decoded.out, input) << testing::escaped(stripped.substr(0, 200));
                EXPECT_EQ(result.ending, Ending::end_line) << "input of " << input.size() << " bytes";
            }
        }
    });
}

TEST(RoundTrip, EveryByteValueInEveryPlaceOfAGroup) {
    for (std::size_t shift = 0; shift < 3; ++shift) {
        std::string all(shift, 'x');
        for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
        expect_round_trip(all);
    }
}

TEST(RoundTrip, SeveralMegabytesAcrossInputBlocks) {
    testing::for_each_line_form([&] {
        expect_round_trip(random_bytes(5 * 1000 * 1000 + 7, 1));
        expect_round_trip(std::string(3 * io::block_size, '\0'));
    });
}

}  // namespace
}  // namespace zet::uu
