#include "filters/nulls_utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/line_ends.h"
#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/streams.h"
#include "io/utf8.h"

namespace zet::filters {

Utf16 utf16_order(std::span<const std::uint8_t> start) {
    if (start.size() >= 2 && start[0] == 0xff && start[1] == 0xfe) return Utf16::little_endian;
    if (start.size() >= 2 && start[0] == 0xfe && start[1] == 0xff) return Utf16::big_endian;
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (start[i] == 0) ++(i % 2 ? odd : even);
    if (even + odd < 8 || (even > 0 && odd > 0)) return Utf16::none;
    return even > 0 ? Utf16::big_endian : Utf16::little_endian;
}

namespace {

constexpr char32_t replacement = 0xfffd;
constexpr std::uint64_t odd_bytes = 0xaaaaaaaaaaaaaaaa, even_bytes = odd_bytes >> 1;

// UTF-16 to UTF-8 across input blocks: a byte or a high surrogate that a
// block's end leaves alone waits for the next block.
struct Utf16Decoder {
    bool big_endian;
    long lines = 0;
    int held_byte = -1;            // the first byte of a unit cut by a block's end
    char32_t held_surrogate = 0;   // a high surrogate waiting for its low one

    // U+0000, a NUL character too, is dropped.
    std::uint8_t* put(char32_t ch, std::uint8_t* out) {
        if (ch == 0) return out;
        lines += ch == '\n';
        return out + io::encode_character(ch, out);
    }

    std::uint8_t* unit(std::uint16_t u, std::uint8_t* out) {
        if (held_surrogate) {
            if (u >= 0xdc00 && u <= 0xdfff) {
                char32_t ch = 0x10000 + ((held_surrogate - 0xd800) << 10) + (u - 0xdc00);
                held_surrogate = 0;
                return put(ch, out);
            }
            held_surrogate = 0;
            out = put(replacement, out);
        }
        if (u >= 0xd800 && u <= 0xdbff) {
            held_surrogate = u;
            return out;
        }
        return put(u >= 0xdc00 && u <= 0xdfff ? replacement : u, out);
    }

    std::uint16_t unit_at(const std::uint8_t* p) const {
        return static_cast<std::uint16_t>(big_endian ? p[0] << 8 | p[1] : p[0] | p[1] << 8);
    }

    // The bit 2i of each unit i of the 32 at p that is not ASCII (U+0000
    // counts as not), and in lfs those that are LF.
    std::uint64_t other_units(const std::uint8_t* p, std::uint64_t& lfs) const {
        std::uint64_t zero = io::bytes_equal_to(p, 0);
        std::uint64_t high = io::bytes_from(p, 0x80);
        std::uint64_t lf = io::bytes_equal_to(p, '\n');
        // Move the upper byte's bit of each unit to bit 2i, where the lower's is.
        auto upper = [&](std::uint64_t m) { return big_endian ? m & even_bytes : (m >> 1) & even_bytes; };
        auto lower = [&](std::uint64_t m) { return big_endian ? (m >> 1) & even_bytes : m & even_bytes; };
        lfs = lower(lf) & upper(zero);
        return (~upper(zero) & even_bytes) | lower(high) | lower(zero);
    }

    // Decodes count bytes at p; out has room for 2 bytes per input byte and
    // 64 more. 32 units at a time: they are packed to bytes and copied, and
    // behind each unit that is not ASCII, found through a mask, its UTF-8 is
    // written and the rest copied again.
    std::uint8_t* bytes(const std::uint8_t* p, std::size_t count, std::uint8_t* out) {
        const std::uint8_t* end = p + count;
        if (held_byte >= 0 && p < end) {
            std::uint8_t pair[2] = {static_cast<std::uint8_t>(held_byte), *p++};
            held_byte = -1;
            out = unit(unit_at(pair), out);
        }
        alignas(16) std::uint8_t packed[80] = {};
        auto lanes = [&](int k) {
            io::Bytes16 x = io::load16(p + 16 * k);
            return big_endian ? io::high_bytes_down(x) : x;
        };
        while (end - p >= 64) {
            if (held_surrogate) {
                out = unit(unit_at(p), out);
                p += 2;
                continue;
            }
            std::uint64_t lfs;
            std::uint64_t others = other_units(p, lfs);
            // A unit from 256 on packs to 255; its output is written over it.
            io::store16(packed, io::pack_pairs(lanes(0), lanes(1)));
            io::store16(packed + 16, io::pack_pairs(lanes(2), lanes(3)));
            std::memcpy(out, packed, 32);
            std::size_t done = 0;
            while (others != 0) {
                std::size_t k = static_cast<std::size_t>(std::countr_zero(others)) / 2;
                out += k - done;
                out = unit(unit_at(p + 2 * k), out);
                done = k + 1;
                while (held_surrogate && done < 32) {  // its pair, or what ends it
                    lfs &= ~(std::uint64_t{1} << (2 * done));
                    out = unit(unit_at(p + 2 * done), out);
                    ++done;
                }
                std::memcpy(out, packed + done, 32);
                others &= done >= 32 ? 0 : ~std::uint64_t{0} << (2 * done);
            }
            lines += std::popcount(lfs);
            out += 32 - done;
            p += 64;
        }
        for (; end - p >= 2; p += 2) out = unit(unit_at(p), out);
        if (p < end) held_byte = *p;
        return out;
    }

    std::uint8_t* finish(std::uint8_t* out) {
        if (held_surrogate) out = put(replacement, out);
        if (held_byte >= 0) out = put(replacement, out);
        held_surrogate = 0;
        held_byte = -1;
        return out;
    }
};

void decode_utf16(std::span<const std::uint8_t> start, bool big_endian) {
    Utf16Decoder decoder{big_endian};
    std::size_t mark = start.size() >= 2 && (start[0] == 0xff || start[0] == 0xfe) &&
                               (start[1] == 0xff || start[1] == 0xfe) && start[0] != start[1]
                           ? 2
                           : 0;
    auto decode = [&](std::span<const std::uint8_t> bytes) {
        decoder.lines = 0;
        std::uint8_t* out = io::output_room(2 * bytes.size() + 64);
        io::output.pos = decoder.bytes(bytes.data(), bytes.size(), out);
        io::progress_ticks(decoder.lines);
    };
    decode(start.subspan(mark));
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) break;
        block = block.first(std::min<std::size_t>(block.size(), 32 * 1024));
        decode(block);
        io::consume(block.size());
    }
    io::output.pos = decoder.finish(io::output_room(8));
}

}  // namespace

void nulls_utf8() {
    std::uint8_t start[4096];
    std::span<const std::uint8_t> first{start, io::read_block(start, sizeof start)};
    Utf16 order = utf16_order(first);
    if (order != Utf16::none) {
        decode_utf16(first, order == Utf16::big_endian);
        return;
    }
    long lines = 0;
    for (std::uint8_t b : first) {
        if (b != 0) io::put_byte(b);
        lines += b == '\n';
    }
    io::progress_ticks(lines);
    nulls();
}

}  // namespace zet::filters
