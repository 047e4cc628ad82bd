#pragma once
// The full data line, 45 bytes as 60 characters, the bulk of any uuencode text:
// encoded and decoded by shuffles of sixteen bytes where the CPU has SSSE3 (or
// AVX2), and by words elsewhere. Not every x86-64 has SSSE3, so the form is
// chosen at the start from what the CPU has; the tests run every form it has.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/byte_masks.h"

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZET_UU_SHUFFLES 1
#endif

namespace zet::uu {

inline constexpr std::size_t full_bytes = 45;       // the bytes of a full data line
inline constexpr std::size_t full_characters = 60;  // its characters after the length

// value + 32, but a backquote for zero: a space at the end of a line is taken off
// by mailers and editors, and with it the data.
constexpr std::uint8_t character(unsigned value) {
    return static_cast<std::uint8_t>(value == 0 ? '`' : value + 32);
}

namespace words {

// The two characters of each 12-bit value: a group is two lookups instead of
// four shifts and masks, a good deal faster (docs/benchmarks.md).
using Pair = std::array<std::uint8_t, 2>;
inline constexpr auto pairs = [] {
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

struct Kernel {
    static void encode_line(const std::uint8_t* bytes, std::uint8_t* out) {
        for (std::size_t done = 0; done < full_bytes; done += 3, out += 4)
            encode_group(bytes + done, out);
    }

    // The two groups at chars, the eight characters as one 64-bit number,
    // character k in byte k, each step on all lanes (faster than group by
    // group: docs/benchmarks.md); the six bytes stored by one 8-byte write.
    static void decode_two_groups(const std::uint8_t* chars, std::uint8_t* out) {
        std::uint64_t word = io::load_word(chars);
        // (ch - 32) mod 64 is (ch XOR 32) mod 64: modulo 64, taking 32 away flips bit 5 alone.
        std::uint64_t values = (word ^ 0x2020202020202020) & 0x3f3f3f3f3f3f3f3f;
        // 16-bit lanes: first value << 6 | second value, 12 bits.
        std::uint64_t halves =
            (values & 0x003f003f003f003f) << 6 | (values >> 8 & 0x003f003f003f003f);
        // 32-bit lanes: the 24 bits of each group.
        std::uint64_t bits =
            (halves & 0x00000fff00000fff) << 12 | (halves >> 16 & 0x00000fff00000fff);
        // The six bytes, the first in the top byte.
        std::uint64_t six = ((bits & 0xffffff) << 24 | bits >> 32) << 16;
        if constexpr (std::endian::native == std::endian::little) six = __builtin_bswap64(six);
        std::memcpy(out, &six, 8);
    }

    // Every character from space to backquote: 0 to 64 above space, taken
    // unsigned. The last sixteen overlap the ones before.
    static bool all_group_characters(const std::uint8_t* chars) {
        const io::Bytes16 space = io::splat(' ');
        io::Bytes16 beyond = io::zeros();
        for (std::size_t at : {0, 16, 32, 44})
            beyond = beyond | io::at_least(io::load16(chars + at) - space, '`' - ' ' + 1);
        return io::bits_of(beyond) == 0;
    }

    // Writes the 45 bytes; false, and nothing written, when a character is not
    // from space to backquote.
    static bool decode_line(const std::uint8_t* chars, std::uint8_t* out) {
        if (!all_group_characters(chars)) return false;
        for (std::size_t group = 0; group < 14; group += 2)
            decode_two_groups(chars + 4 * group, out + 3 * group);
        unsigned bits = 0;
        for (std::size_t k = 56; k < 60; ++k) bits = bits << 6 | ((chars[k] - 32u) & 63);
        out[42] = static_cast<std::uint8_t>(bits >> 16);
        out[43] = static_cast<std::uint8_t>(bits >> 8);
        out[44] = static_cast<std::uint8_t>(bits);
        return true;
    }
};

}  // namespace words

#if defined(ZET_UU_SHUFFLES)
namespace shuffles {

// Each form works on 128-bit lanes, twelve bytes and sixteen characters each:
//   encoding, a lane holds the bytes at 0 to 11, or at 4 to 15 for the last
//   twelve of a line (a load that ends at the line's end). Each group's bytes
//   b0 b1 b2 go to its 32-bit lane as b1 b0 b2 b1; two multiplies move its four
//   6-bit values to the bytes of the lane, in order; then value v gives
//   ((v + 63) mod 64) + 33: v + 32, and 96 (the backquote) for 0.
//   decoding, the values (ch XOR 32) mod 64 are joined by multiply-adds into
//   12-bit pairs, then 24 bits per group, whose three bytes are picked top
//   first to the start of the lane.

// b1 b0 b2 b1 of each group, from bytes 0 to 11, or from 4 to 15.
[[gnu::target("ssse3")]] inline __m128i group_order(int first) {
    auto at = [first](int k) { return static_cast<char>(first + k); };
    return _mm_setr_epi8(at(1), at(0), at(2), at(1), at(4), at(3), at(5), at(4), at(7), at(6),
                         at(8), at(7), at(10), at(9), at(11), at(10));
}

// The three bytes of each group's 32-bit lane, top first.
[[gnu::target("ssse3")]] inline __m128i group_bytes() {
    return _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
}

[[gnu::target("ssse3")]] inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::target("ssse3")]] inline void store(std::uint8_t* p, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

struct Ssse3 {
    [[gnu::target("ssse3")]] static __m128i characters(__m128i bytes, __m128i order) {
        __m128i in = _mm_shuffle_epi8(bytes, order);
        __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)),
                                       _mm_set1_epi32(0x04000040));
        __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)),
                                      _mm_set1_epi32(0x01000010));
        __m128i values = _mm_or_si128(high, low), sixty_three = _mm_set1_epi8(63);
        return _mm_add_epi8(_mm_and_si128(_mm_add_epi8(values, sixty_three), sixty_three),
                            _mm_set1_epi8(33));
    }
    [[gnu::target("ssse3")]] static __m128i bytes_of(__m128i chars) {
        __m128i values = _mm_and_si128(_mm_xor_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x3f));
        __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
        return _mm_shuffle_epi8(_mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000)), group_bytes());
    }
    // 0xff in the lanes from space to backquote: 0 to 64 above space, unsigned.
    [[gnu::target("ssse3")]] static __m128i in_range(__m128i chars) {
        __m128i above_space = _mm_sub_epi8(chars, _mm_set1_epi8(' '));
        return _mm_cmpeq_epi8(_mm_min_epu8(above_space, _mm_set1_epi8('`' - ' ')), above_space);
    }

    // The groups of bytes 0-11, 12-23, 24-35 and 33-44 (the last load ends at
    // the line's end: no byte beyond it is read); the last overlaps the one
    // before by a group, which it writes again alike.
    [[gnu::target("ssse3")]] static void encode_line(const std::uint8_t* bytes, std::uint8_t* out) {
        __m128i from_start = group_order(0);
        store(out, characters(load(bytes), from_start));
        store(out + 16, characters(load(bytes + 12), from_start));
        store(out + 32, characters(load(bytes + 24), from_start));
        store(out + 44, characters(load(bytes + 29), group_order(4)));
    }

    // The characters of groups 0-3, 4-7, 8-11 and 11-14; the bytes of the
    // last overwrite the four lanes left over by the one before, in this order,
    // and reach 4 bytes beyond the 45.
    [[gnu::target("ssse3")]] static bool decode_line(const std::uint8_t* chars, std::uint8_t* out) {
        __m128i c0 = load(chars), c1 = load(chars + 16), c2 = load(chars + 32), c3 = load(chars + 44);
        __m128i valid = _mm_and_si128(_mm_and_si128(in_range(c0), in_range(c1)),
                                      _mm_and_si128(in_range(c2), in_range(c3)));
        if (_mm_movemask_epi8(valid) != 0xffff) return false;
        store(out, bytes_of(c0));
        store(out + 12, bytes_of(c1));
        store(out + 24, bytes_of(c2));
        store(out + 33, bytes_of(c3));
        return true;
    }
};

// The lanes of Ssse3 two at a time.
struct Avx2 {
    [[gnu::target("avx2")]] static __m256i characters(__m256i bytes, __m256i order) {
        __m256i in = _mm256_shuffle_epi8(bytes, order);
        __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)),
                                          _mm256_set1_epi32(0x04000040));
        __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)),
                                         _mm256_set1_epi32(0x01000010));
        __m256i values = _mm256_or_si256(high, low), sixty_three = _mm256_set1_epi8(63);
        return _mm256_add_epi8(_mm256_and_si256(_mm256_add_epi8(values, sixty_three), sixty_three),
                               _mm256_set1_epi8(33));
    }
    [[gnu::target("avx2")]] static __m256i bytes_of(__m256i chars) {
        __m256i values =
            _mm256_and_si256(_mm256_xor_si256(chars, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(0x3f));
        __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        return _mm256_shuffle_epi8(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000)),
                                   _mm256_broadcastsi128_si256(group_bytes()));
    }
    [[gnu::target("avx2")]] static __m256i in_range(__m256i chars) {
        __m256i above_space = _mm256_sub_epi8(chars, _mm256_set1_epi8(' '));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(above_space, _mm256_set1_epi8('`' - ' ')),
                                 above_space);
    }
    // The sixteen bytes at low in the low lane, those at high in the high one.
    [[gnu::target("avx2")]] static __m256i load_pair(const std::uint8_t* low, const std::uint8_t* high) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(load(low)), load(high), 1);
    }
    [[gnu::target("avx2")]] static void store_pair(std::uint8_t* low, std::uint8_t* high, __m256i x) {
        store(low, _mm256_castsi256_si128(x));
        store(high, _mm256_extracti128_si256(x, 1));
    }

    [[gnu::target("avx2")]] static void encode_line(const std::uint8_t* bytes, std::uint8_t* out) {
        __m256i from_start = _mm256_broadcastsi128_si256(group_order(0));
        __m256i then_from_four = _mm256_inserti128_si256(from_start, group_order(4), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            characters(load_pair(bytes, bytes + 12), from_start));
        store_pair(out + 32, out + 44, characters(load_pair(bytes + 24, bytes + 29), then_from_four));
    }

    [[gnu::target("avx2")]] static bool decode_line(const std::uint8_t* chars, std::uint8_t* out) {
        __m256i c01 = load_pair(chars, chars + 16), c23 = load_pair(chars + 32, chars + 44);
        __m256i valid = _mm256_and_si256(in_range(c01), in_range(c23));
        if (_mm256_movemask_epi8(valid) != -1) return false;
        store_pair(out, out + 12, bytes_of(c01));
        store_pair(out + 24, out + 33, bytes_of(c23));
        return true;
    }
};

}  // namespace shuffles
#endif

// The forms of the full line: words on every machine, shuffles of 16 bytes
// where the CPU has SSSE3, of 32 where it has AVX2.
enum class LineForm { words, ssse3, avx2 };

inline bool cpu_has_line_form(LineForm form) {
#if defined(ZET_UU_SHUFFLES)
    if (form == LineForm::avx2) return __builtin_cpu_supports("avx2");
    if (form == LineForm::ssse3) return __builtin_cpu_supports("ssse3");
#endif
    return form == LineForm::words;
}

inline LineForm widest_line_form() {
    for (LineForm form : {LineForm::avx2, LineForm::ssse3})
        if (cpu_has_line_form(form)) return form;
    return LineForm::words;
}

// The form encode and decode take: the widest of the CPU, chosen at the start.
inline LineForm chosen_line_form = widest_line_form();

// For the tests alone, which run encode and decode with every form the CPU
// has: false, and nothing changed, when it has not this one.
inline bool use_line_form_for_tests(LineForm form) {
    if (!cpu_has_line_form(form)) return false;
    chosen_line_form = form;
    return true;
}

// Loop::run<Kernel> with the kernel of the chosen form, and for the shuffles
// with all it calls inline, so that the loop is built for their instructions.
#if defined(ZET_UU_SHUFFLES)
template <class Loop, class... Args>
[[gnu::target("ssse3"), gnu::flatten]] auto run_with_ssse3(Args... args) {
    return Loop::template run<shuffles::Ssse3>(args...);
}
template <class Loop, class... Args>
[[gnu::target("avx2"), gnu::flatten]] auto run_with_avx2(Args... args) {
    return Loop::template run<shuffles::Avx2>(args...);
}
#endif

template <class Loop, class... Args>
auto run_with_chosen_form(Args... args) {
#if defined(ZET_UU_SHUFFLES)
    if (chosen_line_form == LineForm::avx2) return run_with_avx2<Loop>(args...);
    if (chosen_line_form == LineForm::ssse3) return run_with_ssse3<Loop>(args...);
#endif
    return Loop::template run<words::Kernel>(args...);
}

}  // namespace zet::uu
