#pragma once
// man's 64-byte chunks that hold nothing but plain overstrikes and LFs (up to
// their first other stop): each "x BS" pair is taken out at once, the kept
// bytes packed by a byte shuffle or compress, in place of a stop per BS.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filters/lines.h"
#include "io/byte_masks.h"

namespace zet::filters {

// What plain_overstrikes finds in a chunk, bit k for byte k.
struct PlainOverstrikes {
    unsigned length = 0;        // the bytes taken, from the chunk's start; 0 for none
    bool backs_up_first = false;  // a BS at the start backs over the last byte output
    std::uint64_t keep = 0;     // the bytes kept among them
    std::uint64_t lfs = 0;      // their LFs
    std::uint64_t backspaces = 0;  // and their BSs
};

// The bytes of the chunk at in up to its first stop other than BS and LF
// (stops are its bytes below stop_byte_limit), when each BS among them backs
// up one position over a plain byte of its own line: no BS stands next to
// another BS, just after an LF or, at the chunk's start, at column 0
// (column_above_0 says whether the line has output before the chunk), and no
// BS is followed by a byte that may begin a bold character of several bytes,
// which backs up further. Each BS and the byte before it are dropped. Reads
// the byte after the chunk. man -u takes its own chunks (man_utf8.cpp).
template <class Masks>
[[gnu::always_inline]] inline PlainOverstrikes plain_overstrikes(const std::uint8_t* in,
                                                                 std::uint64_t stops,
                                                                 bool column_above_0) {
    std::uint64_t backspaces = Masks::equal_to(in, '\b');
    std::uint64_t lfs = Masks::equal_to(in, '\n');
    std::uint64_t others = stops & ~(backspaces | lfs);
    unsigned length = others == 0 ? 64 : static_cast<unsigned>(std::countr_zero(others));
    if (length == 0) return {};
    std::uint64_t taken = ~std::uint64_t{0} >> (64 - length);
    backspaces &= taken;
    lfs &= taken;
    if ((backspaces & 1) != 0 && !column_above_0) return {};
    if ((backspaces & (backspaces | lfs) << 1) != 0) return {};  // BS BS, LF BS
    constexpr std::uint8_t lead_least = 0xc2;  // the least lead byte of a sequence
    if ((backspaces << 1 & Masks::from(in, lead_least)) != 0) return {};
    if ((backspaces >> 63) != 0 && in[64] >= lead_least) return {};
    return {length, (backspaces & 1) != 0, ~(backspaces | backspaces >> 1) & taken, lfs,
            backspaces};
}

#if defined(ZET_MASKS32)
// For each set of kept bytes, the lane each byte of the packed eight comes
// from.
inline constexpr auto pack_orders = [] {
    std::array<std::uint64_t, 256> orders{};
    for (unsigned keep = 0; keep < 256; ++keep) {
        unsigned next = 0;
        for (unsigned k = 0; k < 8; ++k)
            if ((keep >> k) & 1) orders[keep] |= std::uint64_t{k} << (8 * next++);
    }
    return orders;
}();

// Packs the kept bytes of [from, to) of the 64 at in (bit k of keep for
// byte k), from < to, at out and gives their end; stores up to eight bytes
// beyond it. Every CPU with AVX2 has the byte shuffle of SSSE3: one per eight
// bytes, for the groups of eight that hold the bytes.
[[gnu::target("avx2")]] inline std::uint8_t* shuffle_kept_between(const std::uint8_t* in,
                                                                  std::uint64_t keep,
                                                                  unsigned from, unsigned to,
                                                                  std::uint8_t* out) {
    keep &= (to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1) &
            ~((std::uint64_t{1} << from) - 1);
    for (unsigned group = from / 8; group <= (to - 1) / 8; ++group) {
        auto group_keep = static_cast<unsigned>(keep >> (8 * group)) & 0xff;
        __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * group));
        __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pack_orders[group_keep]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
        out += std::popcount(group_keep);
    }
    return out;
}

// The same for the whole chunk.
[[gnu::target("avx2")]] inline std::uint8_t* shuffle_kept(const std::uint8_t* in,
                                                          std::uint64_t keep, std::uint8_t* to) {
    return shuffle_kept_between(in, keep, 0, 64, to);
}

// Where the CPU has AVX-512 with its byte compress (VBMI2): masks of 64 bytes
// in one compare each, and the kept bytes of a chunk packed in one go. A
// third form beside Masks16 and Masks32, for man alone, taken in place of
// the masks of 32 bytes when the CPU has it.
#define ZET_COMPRESS_TARGET "avx2,avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt"

struct CompressMasks {
    static constexpr bool in_vectors = true;
    [[gnu::target(ZET_COMPRESS_TARGET)]] static void copy_64(std::uint8_t* to,
                                                             const std::uint8_t* from) {
        _mm512_storeu_si512(to, _mm512_loadu_si512(from));
    }
    [[gnu::target(ZET_COMPRESS_TARGET)]] static std::uint64_t equal_to(const std::uint8_t* p,
                                                                        std::uint8_t ch) {
        return _mm512_cmpeq_epu8_mask(_mm512_loadu_si512(p),
                                      _mm512_set1_epi8(static_cast<char>(ch)));
    }
    [[gnu::target(ZET_COMPRESS_TARGET)]] static std::uint64_t below(const std::uint8_t* p,
                                                                     std::uint8_t limit) {
        return _mm512_cmplt_epu8_mask(_mm512_loadu_si512(p),
                                      _mm512_set1_epi8(static_cast<char>(limit)));
    }
    [[gnu::target(ZET_COMPRESS_TARGET)]] static std::uint64_t from(const std::uint8_t* p,
                                                                    std::uint8_t least) {
        return _mm512_cmpge_epu8_mask(_mm512_loadu_si512(p),
                                      _mm512_set1_epi8(static_cast<char>(least)));
    }
    [[gnu::target(ZET_COMPRESS_TARGET)]] static std::uint64_t from_128(const std::uint8_t* p) {
        return _mm512_movepi8_mask(_mm512_loadu_si512(p));
    }
    // The bytes of the 64 at in whose bits are set in keep, packed at to;
    // gives their end. Stores 64 bytes at to.
    [[gnu::target(ZET_COMPRESS_TARGET)]] static std::uint8_t* pack(const std::uint8_t* in,
                                                                    std::uint64_t keep,
                                                                    std::uint8_t* to) {
        __m512i packed = _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(in));
        _mm512_storeu_si512(to, packed);
        return to + std::popcount(keep);
    }
    // The same with a CR put before each LF (lfs, among the kept bytes), when
    // they come to 64 bytes at most; else nullptr, and nothing is stored.
    [[gnu::target(ZET_COMPRESS_TARGET)]] static std::uint8_t* pack_lines(const std::uint8_t* in,
                                                                          std::uint64_t keep,
                                                                          std::uint64_t lfs,
                                                                          std::uint8_t* to) {
        auto count = static_cast<unsigned>(std::popcount(keep) + std::popcount(lfs));
        if (count > 64) return nullptr;
        // Two slots for each kept byte, for a CR and for the byte itself, the
        // first used only before an LF: the bits of the used slots, read in
        // order, mark the places of the kept bytes among the CRs. A 64-bit
        // word of slots holds 32 kept bytes.
        constexpr std::uint64_t own_slots = 0xaaaaaaaaaaaaaaaa;
        constexpr std::uint64_t cr_slots = ~own_slots;
        std::uint64_t kept_lfs = _pext_u64(lfs, keep);  // bit j: the j-th kept byte is an LF
        std::uint64_t low_used = own_slots | _pdep_u64(kept_lfs, cr_slots);
        std::uint64_t high_used = own_slots | _pdep_u64(kept_lfs >> 32, cr_slots);
        auto low_count = static_cast<unsigned>(std::popcount(low_used));
        std::uint64_t places = _pext_u64(own_slots, low_used);
        if (low_count < 64) places |= _pext_u64(own_slots, high_used) << low_count;
        __m512i packed = _mm512_maskz_compress_epi8(keep, _mm512_loadu_si512(in));
        __m512i lines = _mm512_mask_expand_epi8(_mm512_set1_epi8('\r'), places, packed);
        _mm512_storeu_si512(to, lines);
        return to + count;
    }
};

// Every CPU with VBMI2 has VBMI, whose byte permute the chunks of tabs -u and
// fold -u take (chunk_characters.h).
inline bool cpu_has_compress() {
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
}

// The masks whose block loop takes plain chunks in bulk. With the masks of 16
// bytes (SSE2 without the shuffle, NEON, the word form) packing the kept
// bytes cost more than the stop-by-stop way saves, and man keeps to that way.
template <class Masks>
inline constexpr bool takes_plain_chunks =
    std::is_same_v<Masks, io::Masks32> || std::is_same_v<Masks, CompressMasks>;
#else
inline bool cpu_has_compress() { return false; }
template <class Masks>
inline constexpr bool takes_plain_chunks = false;
#endif

// Whether man takes CompressMasks; the tests turn it off and on where the CPU
// has them, to compare each form.
inline bool use_compress = cpu_has_compress();

}  // namespace zet::filters
