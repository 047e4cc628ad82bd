#include "uu/encode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/progress.h"
#include "io/streams.h"
#include "uu/full_lines.h"

namespace zet::uu {
namespace {

constexpr std::size_t line_bytes = 1 + full_characters + 2;  // length character, groups, CR LF

using words::encode_group;

// The full lines of bytes, as many at a time as the output has room for.
struct FullLines {
    template <class Kernel>
    static void run(const std::uint8_t* bytes, std::size_t lines) {
        while (lines > 0) {
            if (io::output_left() < line_bytes) io::flush_output();
            std::size_t now = std::min(lines, io::output_left() / line_bytes);
            std::uint8_t* out = io::output.pos;
            for (std::size_t k = 0; k < now; ++k, bytes += full_bytes, out += line_bytes) {
                out[0] = character(full_bytes);
                Kernel::encode_line(bytes, out + 1);
                out[line_bytes - 2] = '\r';
                out[line_bytes - 1] = '\n';
            }
            io::output.pos = out;
            io::progress_ticks(static_cast<long>(now));
            lines -= now;
        }
    }
};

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
        std::size_t lines = block.size() / full_bytes;
        run_with_chosen_form<FullLines>(block.data(), lines);
        io::consume(lines * full_bytes);
        std::array<std::uint8_t, full_bytes + 1> buffer{};
        std::size_t count = io::read_block(buffer.data(), full_bytes);
        if (count == 0) break;
        put_data_line(buffer.data(), count);
    }
    io::put_text("`\r\nend\r\n");
}

}  // namespace zet::uu
