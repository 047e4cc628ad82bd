#include "filters/nulls_utf8.h"

#include <algorithm>
#include <array>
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

#if defined(ZET_MASKS32)
// UTF-8 of four characters below U+10000, each in a 32-bit lane of 1 to 3
// bytes from its low end, made one run: for the lengths of the four (bits i
// and i + 4 of the index: lane i has 2 bytes or more, 3 bytes), the shuffle
// that takes the bytes of each lane in turn, and their count.
struct Utf8Packing {
    std::array<std::array<std::uint8_t, 16>, 256> shuffles;
    std::array<std::uint8_t, 256> lengths;
};

constexpr Utf8Packing utf8_packing() {
    Utf8Packing table{};
    for (unsigned index = 0; index < 256; ++index) {
        std::size_t length = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            unsigned bytes = 1 + (index >> lane & 1) + (index >> (lane + 4) & 1);
            for (unsigned k = 0; k < bytes && length < 16; ++k)
                table.shuffles[index][length++] = static_cast<std::uint8_t>(4 * lane + k);
        }
        table.lengths[index] = static_cast<std::uint8_t>(length);
        for (std::size_t k = length; k < 16; ++k) table.shuffles[index][k] = 0x80;
    }
    return table;
}
alignas(64) constexpr Utf8Packing packing = utf8_packing();

// The same for eight characters below U+0800 in 16-bit lanes, of 1 or 2
// bytes (bit i of the index: lane i has 2).
constexpr Utf8Packing utf8_packing_16() {
    Utf8Packing table{};
    for (unsigned index = 0; index < 256; ++index) {
        std::size_t length = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            table.shuffles[index][length++] = static_cast<std::uint8_t>(2 * lane);
            if (index >> lane & 1) table.shuffles[index][length++] = static_cast<std::uint8_t>(2 * lane + 1);
        }
        table.lengths[index] = static_cast<std::uint8_t>(length);
        for (std::size_t k = length; k < 16; ++k) table.shuffles[index][k] = 0x80;
    }
    return table;
}
alignas(64) constexpr Utf8Packing packing_16 = utf8_packing_16();

[[gnu::target("avx2")]] inline __m128i shuffle_of(const Utf8Packing& table, unsigned index) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table.shuffles[index].data()));
}

// The UTF-8 of the 16 units, none of them 0 and all below U+0800, at out;
// gives the end. Writes up to 16 bytes beyond it.
[[gnu::target("avx2")]] inline std::uint8_t* encode_16_small_units(__m256i units, __m256i ascii,
                                                                   std::uint8_t* out) {
    __m256i lead = _mm256_or_si256(_mm256_srli_epi16(units, 6), _mm256_set1_epi16(0xc0));
    __m256i last = _mm256_or_si256(_mm256_and_si256(units, _mm256_set1_epi16(0x3f)),
                                   _mm256_set1_epi16(0x80));
    __m256i bytes = _mm256_blendv_epi8(_mm256_or_si256(lead, _mm256_slli_epi16(last, 8)), units, ascii);
    // Bits 0-7 and 16-23: the units of each half that take two bytes.
    auto two = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(ascii, ascii)));
    unsigned first = two & 0xff, second = two >> 16 & 0xff;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm256_castsi256_si128(bytes), shuffle_of(packing_16, first)));
    out += packing_16.lengths[first];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(_mm256_extracti128_si256(bytes, 1),
                                                                       shuffle_of(packing_16, second)));
    return out + packing_16.lengths[second];
}

// The UTF-8 of the eight units in the 32-bit lanes of units, none of them 0 or
// a surrogate, at out; gives the end. Writes up to 16 bytes beyond it.
[[gnu::target("avx2")]] inline std::uint8_t* encode_8_units(__m256i units, std::uint8_t* out) {
    const __m256i low6 = _mm256_set1_epi32(0x3f), continuation = _mm256_set1_epi32(0x80);
    __m256i last = _mm256_or_si256(continuation, _mm256_and_si256(units, low6));
    __m256i middle = _mm256_or_si256(continuation, _mm256_and_si256(_mm256_srli_epi32(units, 6), low6));
    __m256i two = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xc0), _mm256_srli_epi32(units, 6)),
                                  _mm256_slli_epi32(last, 8));
    __m256i three = _mm256_or_si256(
        _mm256_or_si256(_mm256_set1_epi32(0xe0), _mm256_srli_epi32(units, 12)),
        _mm256_or_si256(_mm256_slli_epi32(middle, 8), _mm256_slli_epi32(last, 16)));
    __m256i from_80 = _mm256_cmpgt_epi32(units, _mm256_set1_epi32(0x7f));
    __m256i from_800 = _mm256_cmpgt_epi32(units, _mm256_set1_epi32(0x7ff));
    __m256i bytes = _mm256_blendv_epi8(_mm256_blendv_epi8(units, two, from_80), three, from_800);
    auto two_or_more = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(from_80)));
    auto three_bytes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(from_800)));
    unsigned first = (two_or_more & 15) | (three_bytes & 15) << 4;
    unsigned second = two_or_more >> 4 | (three_bytes >> 4) << 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm256_castsi256_si128(bytes), shuffle_of(packing, first)));
    out += packing.lengths[first];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm256_extracti128_si256(bytes, 1), shuffle_of(packing, second)));
    return out + packing.lengths[second];
}
#endif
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

#if defined(ZET_MASKS32)
    // Decodes the units at p, 16 at a time while 32 bytes are left before end,
    // and gives the end of what it wrote; where the CPU has AVX2. 16 units
    // below U+0800 and without U+0000 are encoded as 1 or 2 bytes each in 16-bit
    // lanes, 16 other ones without U+0000 and surrogates as 1 to 3 bytes in
    // 32-bit lanes, and the rest go unit by unit.
    [[gnu::target("avx2")]] std::uint8_t* units_16(const std::uint8_t*& p, const std::uint8_t* end,
                                                   std::uint8_t* out) {
        const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                              1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        const __m256i zero = _mm256_setzero_si256();
        long found_lines = 0;  // twice the LFs of the units not decoded one by one
        for (; end - p >= 32; p += 32) {
            __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if (big_endian) units = _mm256_shuffle_epi8(units, swap);
            __m256i nul = _mm256_cmpeq_epi16(units, zero);
            __m256i small = _mm256_cmpeq_epi16(_mm256_and_si256(units, _mm256_set1_epi16(-0x800)), zero);
            __m256i lf = _mm256_cmpeq_epi16(units, _mm256_set1_epi16('\n'));
            auto lf_bytes = static_cast<std::uint32_t>(_mm256_movemask_epi8(lf));
            if (!held_surrogate && _mm256_movemask_epi8(small) == -1 && _mm256_testz_si256(nul, nul)) {
                found_lines += std::popcount(lf_bytes);
                __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(units, _mm256_set1_epi16(-0x80)), zero);
                out = encode_16_small_units(units, ascii, out);
                continue;
            }
            __m256i surrogate = _mm256_cmpeq_epi16(_mm256_and_si256(units, _mm256_set1_epi16(-0x800)),
                                                   _mm256_set1_epi16(-0x2800));
            __m256i unit_by_unit = _mm256_or_si256(nul, surrogate);
            if (held_surrogate || !_mm256_testz_si256(unit_by_unit, unit_by_unit)) {
                for (const std::uint8_t* q = p; q < p + 32; q += 2) out = unit(unit_at(q), out);
                continue;
            }
            found_lines += std::popcount(lf_bytes);
            out = encode_8_units(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(units)), out);
            out = encode_8_units(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(units, 1)), out);
        }
        lines += found_lines / 2;
        return out;
    }
#endif

    // Decodes count bytes at p; out has room for 2 bytes per input byte and
    // 64 more. Where the CPU has AVX2, 16 units at a time (units_16); else 32
    // units at a time: they are packed to bytes and copied, and
    // behind each unit that is not ASCII, found through a mask, its UTF-8 is
    // written and the rest copied again.
    std::uint8_t* bytes(const std::uint8_t* p, std::size_t count, std::uint8_t* out) {
        const std::uint8_t* end = p + count;
        if (held_byte >= 0 && p < end) {
            std::uint8_t pair[2] = {static_cast<std::uint8_t>(held_byte), *p++};
            held_byte = -1;
            out = unit(unit_at(pair), out);
        }
#if defined(ZET_MASKS32)
        if (io::chosen_mask_width == io::MaskWidth::thirty_two) out = units_16(p, end, out);
#endif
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
