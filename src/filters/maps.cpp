#include "filters/maps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "io/byte_masks.h"
#include "io/chunk_stops.h"
#include "io/progress.h"
#include "io/streams.h"

namespace zet::filters {

// Code page 437 to ISO 8859-1. Letters and signs that both sets hold keep their
// character, the sharp s 225 among them (223); box drawing becomes | - +;
// everything else becomes a space.
const ByteMap ibm_iso_map = {
    32,                                                                               // 127
    199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196, 197,  // 128..143
    201, 230, 198, 244, 246, 242, 251, 249, 255, 214, 220, 162, 163, 165,  32,  32,  // 144..159
    225, 237, 243, 250, 241, 209, 170, 186, 191,  32, 172, 189, 188, 161, 171, 187,  // 160..175
     32,  32,  32, 124, 124, 124, 124,  43,  43, 124, 124,  43,  43,  43,  43,  43,  // 176..191
     43,  43,  43,  43,  45,  43,  43,  43,  43,  43,  43,  43,  43,  45,  43,  43,  // 192..207
     43,  43,  43,  43,  43,  43,  43,  43,  43,  43,  43,  32,  32,  32,  32,  32,  // 208..223
     32, 223,  32, 182,  32,  32, 181,  32,  32,  32,  32,  32,  32,  32,  32,  32,  // 224..239
     32, 177,  32,  32,  32,  32, 247,  32, 176, 183, 183,  32,  32, 178,  32, 160,  // 240..255
};

// ISO 8859-1 to code page 437. The C1 controls become the C0 controls (138
// gives a bare LF); characters without a glyph become a look-alike, their
// plain letter or a space.
const ByteMap iso_ibm_map = {
    32,                                                                               // 127
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,  11,  12,  13,  14,  15,  // 128..143
     16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  // 144..159
     32, 173, 155, 156,  32, 157, 124,  32,  32,  32, 166, 174, 170,  45,  32,  32,  // 160..175
    248, 241, 253,  32,  96, 230, 227, 249,  44,  32, 167, 175, 172, 171,  32, 168,  // 176..191
     65,  65,  65,  65, 142, 143, 146, 128,  69, 144,  69,  69,  73,  73,  73,  73,  // 192..207
     68, 165, 149, 162, 147,  79, 153,  88, 237,  85,  85,  85, 154,  89,  32, 225,  // 208..223
    133, 160, 131,  97, 132, 134, 145, 135, 138, 130, 136, 137, 141, 161, 140, 139,  // 224..239
    235, 164, 149, 162, 147, 111, 148, 246, 237, 151, 163, 150, 129, 121,  32, 152,  // 240..255
};

namespace {

// Maps count bytes from in to out through the 256-byte table. Text is mostly
// ASCII, which stays: 64 bytes are copied at a time and only those from 127 on
// are looked up, found through a mask (docs/benchmarks.md).
template <bool count_lines>
struct MapBytes {
    template <class Masks>
    static long run(const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                    const std::uint8_t* table);
};

template <bool count_lines>
template <class Masks>
long MapBytes<count_lines>::run(const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                                const std::uint8_t* table) {
    io::ChunkLfCount lines;
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        if (count_lines) lines.add(in + i);
        auto map = [table](const std::uint8_t* high, std::uint8_t* to) {
            *to = table[*high];
            return io::AfterStop{high + 1, to + 1};
        };
        io::copy_around_stops<true>({in + i, out + i}, Masks::from(in + i, 127), map);
    }
    long tail_lines = count_lines ? io::count_lf({in + i, count - i}) : 0;
    for (; i < count; ++i) out[i] = table[in[i]];
    return count_lines ? lines.total() + tail_lines : 0;
}

}  // namespace

// Bytes 0..126 are copied, 127..255 replaced through the map: one output byte per
// input byte, one tick per input LF (a mapped 138 that becomes LF gives none).
void map_high_bytes(const ByteMap& map) {
    std::uint8_t table[256];
    for (int b = 0; b < 127; ++b) table[b] = static_cast<std::uint8_t>(b);
    for (int b = 127; b < 256; ++b) table[b] = static_cast<std::uint8_t>(map[b - 127]);
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        block = block.first(std::min(block.size(), io::write_size));  // a write of output
        std::uint8_t* out = io::output_room(block.size());
        if (io::spinner_on)
            io::progress_ticks(io::run_with_widest_masks<MapBytes<true>>(
                block.data(), block.size(), out, static_cast<const std::uint8_t*>(table)));
        else
            io::run_with_widest_masks<MapBytes<false>>(block.data(), block.size(), out,
                                                       static_cast<const std::uint8_t*>(table));
        io::output.pos += block.size();
        io::consume(block.size());
    }
}

}  // namespace zet::filters
