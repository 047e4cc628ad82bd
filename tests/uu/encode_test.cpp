// encode, in-process: the exact lines and one tick per data line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/streams.h"
#include "run/settings.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/line_forms.h"
#include "uu/encode.h"

namespace zet::uu {
namespace {

using namespace std::string_literals;
using testing::capture;
using testing::ticks;

const std::string header = "begin 644 unknown.bin\r\n";
const std::string trailer = "`\r\nend\r\n";

std::string repeated(std::string_view text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

const std::string zeros_line = "M" + std::string(60, '`') + "\r\n";  // 45 zero bytes

void encode_from_stdin() {
    encode("unknown.bin");
}

struct Case {
    const char* name;
    std::string input;
    std::string data_lines;  // between the header and the trailer
    int ticks;
};

TEST(Encode, WritesHeaderDataLinesZeroLineAndEnd) {
    testing::for_each_line_form([&] {
        const std::vector<Case> cases = {
            {"empty input", "", "", 0},
            {"one zero byte: four backquotes", "\0"s, "!````\r\n", 1},
            {"a: values 24 16 0 0", "a", "!80``\r\n", 1},
            {"abc: one whole group", "abc", "#86)C\r\n", 1},
            {"abcd: the last group padded with zero", "abcd", "$86)C9```\r\n", 1},
            {"byte 255", "\xff", "!_P``\r\n", 1},
            {"three bytes 255", "\xff\xff\xff", "#____\r\n", 1},
            {"byte 128 gives the at sign", "\x80", "!@```\r\n", 1},
            {"45 zero bytes: one full line", std::string(45, '\0'), zeros_line, 1},
            {"46 bytes: a full line and a line of one", std::string(46, '\0'),
             zeros_line + "!````\r\n", 2},
            {"90 bytes: two full lines", std::string(90, '\0'), zeros_line + zeros_line, 2},
            {"91 bytes", std::string(91, '\0'), zeros_line + zeros_line + "!````\r\n", 3},
            {"45 letters", std::string(45, 'a'), std::string("M").append(repeated("86%A", 15)).append("\r\n"), 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string expected = header + c.data_lines + trailer;
            auto verbose = capture(c.input, encode_from_stdin, true);
            EXPECT_SAME_BYTES(verbose.out, expected);
            EXPECT_SAME_BYTES(verbose.diag, ticks(c.ticks));
            auto quiet = capture(c.input, encode_from_stdin, false);
            EXPECT_SAME_BYTES(quiet.out, expected);
            EXPECT_EQ(quiet.diag, "");
        }
        EXPECT_EQ(capture("", encode_from_stdin).out.size(), 31u);
    });
}

// The header holds mode 644 and the base name only, with every control byte
// and a leading "~" as "_", and "unknown.bin" for an empty one: no decoder can
// be led to write elsewhere (a home folder too), make the file executable, find
// a line end or an "end" line in the name, or refuse the header.
TEST(Encode, HeaderHoldsASafeBaseName) {
    struct Name {
        std::string input_name;
        std::string header_name;
    };
    const std::vector<Name> names = {
        {"data.bin", "data.bin"},
        {"c:\\data\\file.bin", "file.bin"},
        {"../../victim.txt", "victim.txt"},
        {"sub/dir\\mixed:name.txt", "name.txt"},
        {"c:file.bin", "file.bin"},
        {"x\r\nend\r\n.bin", "x__end__.bin"},
        {"tab\there\x1b[0m\x7f", "tab_here_[0m_"},
        {"\x1f\x20~\x80\xff", "_ ~\x80\xff"},
        {"~root", "_root"},
        {"/home/x/~", "_"},
        {"a~b~", "a~b~"},
        {"", "unknown.bin"},
        {"folder/", "unknown.bin"},
        {"rep:", "unknown.bin"},
        {"name\\", "unknown.bin"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.input_name);
        auto named = capture("", [&] { encode(n.input_name); });
        EXPECT_EQ(named.out, "begin 644 " + n.header_name + "\r\n`\r\nend\r\n");
    }
}

// A zero value is a backquote, so no data line holds a space that a mailer
// could take off its end: every byte value in every place of a group.
TEST(Encode, NoDataLineHoldsASpace) {
    std::string all(45, '\0');
    for (std::size_t shift = 0; shift < 3; ++shift) {
        all.append(shift, '\0');
        for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    }
    std::string data = capture(all, encode_from_stdin).out.substr(header.size());
    std::size_t space = data.find(' ');
    EXPECT_EQ(space, std::string::npos) << testing::escaped(data.substr(space - 10, 20));
}

// Full lines are encoded in place in the input block, the others through a
// buffer: every line is full but the last, also where its 45 bytes straddle
// two input blocks, and L bytes give (L + 44) / 45 data lines.
TEST(Encode, OnlyTheLastDataLineIsShortAcrossInputBlocks) {
    testing::for_each_line_form([&] {
        const std::string full_line = "M" + std::string(60, '5') + "\r\n";  // 45 bytes 0x55
        for (std::size_t size : {io::block_size - 1, io::block_size, io::block_size + 1,
                                 (io::block_size / 45 + 1) * 45, 2 * io::block_size + 44}) {
            SCOPED_TRACE(size);
            std::size_t lines = (size + 44) / 45, last = size - (lines - 1) * 45;
            std::string last_line(1, static_cast<char>(32 + last));
            last_line += repeated("5555", last / 3);
            if (last % 3 == 1) last_line += "50``";
            if (last % 3 == 2) last_line += "554`";
            auto encoded = capture(std::string(size, '\x55'), encode_from_stdin, true);
            EXPECT_SAME_BYTES(encoded.out,
                              header + repeated(full_line, lines - 1) + last_line + "\r\n" + trailer);
            EXPECT_SAME_BYTES(encoded.diag, ticks(static_cast<int>(lines)));
        }
    });
}

}  // namespace
}  // namespace zet::uu
