#include "uu/encode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "io/progress.h"
#include "io/streams.h"

namespace zet::uu {
namespace {

constexpr std::size_t block_bytes = 45;         // input bytes of a full data line
constexpr std::size_t line_bytes = 1 + 60 + 2;  // length character, groups, CR LF

// value + 32, but a backquote for zero: a space at the end of a line is taken off
// by mailers and editors, and with it the data.
constexpr std::uint8_t character(unsigned value) {
    return static_cast<std::uint8_t>(value == 0 ? '`' : value + 32);
}

// The two characters of each 12-bit value: a group is two lookups instead of
// four shifts and masks, a good deal faster (docs/benchmarks.md).
using Pair = std::array<std::uint8_t, 2>;
constexpr auto pairs = [] {
    std::array<Pair, 4096> table{};
    for (unsigned value = 0; value < table.size(); ++value)
        table[value] = {character(value >> 6), character(value & 63)};
    return table;
}();

// Three bytes to four characters from "!" (1) to "_" (63) and "`" (0), top bits first.
inline void encode_group(const std::uint8_t* group, std::uint8_t* out) {
    unsigned bits = group[0] << 16 | group[1] << 8 | group[2];
    std::memcpy(out, pairs[bits >> 12].data(), 2);
    std::memcpy(out + 2, pairs[bits & 4095].data(), 2);
}

// One data line for count bytes (1 to 45) into the output; the bytes of the
// last group beyond count must be readable, and zero for a short block.
void put_data_line(const std::uint8_t* block, std::size_t count) {
    std::uint8_t* out = io::output_room(line_bytes);
    *out++ = character(static_cast<unsigned>(count));
    for (std::size_t done = 0; done < count; done += 3, out += 4) encode_group(block + done, out);
    *out++ = '\r';
    *out++ = '\n';
    io::output.pos = out;
    io::progress_ticks(1);
}

// "begin 644 " and the base name of the input (what follows the last "/", "\"
// or ":"), each control byte as "_": a decoder that creates the named file then
// makes it in its own folder, not executable, and no line end or "end" line can
// hide in the name. A leading "~" becomes "_" too (a decoder may read "~root"
// as a home folder), and an empty name "unknown.bin" (a decoder refuses none).
void put_header(std::string_view name) {
    name.remove_prefix(name.find_last_of("/\\:") + 1);  // npos + 1 is 0
    if (name.empty()) name = "unknown.bin";
    io::put_text("begin 644 ");
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto byte = static_cast<std::uint8_t>(name[i]);
        bool unsafe = byte < 32 || byte == 127 || (i == 0 && byte == '~');
        io::put_byte(unsafe ? '_' : byte);
    }
    io::put_text("\r\n");
}

}  // namespace

// Full 45-byte blocks are encoded straight from the input block; a block that
// straddles two input blocks, and the short last one, go through a zeroed
// buffer, so the bytes beyond a short block encode as zero (backquotes).
void encode(std::string_view input_name) {
    put_header(input_name);
    for (;;) {
        auto block = io::input_block();
        std::size_t full = block.size() / block_bytes * block_bytes;
        for (std::size_t at = 0; at < full; at += block_bytes)
            put_data_line(block.data() + at, block_bytes);
        io::consume(full);
        std::array<std::uint8_t, block_bytes + 1> buffer{};
        std::size_t count = io::read_block(buffer.data(), block_bytes);
        if (count == 0) break;
        put_data_line(buffer.data(), count);
    }
    io::put_text("`\r\nend\r\n");
}

}  // namespace zet::uu
