#pragma once
// man's 64-byte chunks that hold nothing but plain overstrikes and LFs: each
// "x BS" pair of such a chunk is taken out at once, the kept bytes packed
// eight at a time, and a CR is put before each LF after, in place of a stop
// per BS.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "filters/lines.h"
#include "io/byte_masks.h"

namespace zet::filters {

// The BSs and LFs of a chunk, bit k for byte k.
struct PlainOverstrikes {
    std::uint64_t backspaces = 0;
    std::uint64_t lfs = 0;
};

// The BSs and LFs of the chunk at in when each BS backs up one position over
// a plain byte of its own line; no BSs otherwise (nor for a chunk without
// one). stops are its bytes below stop_byte_limit; column_above_0 says whether
// the line has output before the chunk. So no BS stands next to another BS,
// just after an LF or, at the chunk's start, at column 0; no stop other than BS
// and LF is in the chunk; and no BS is followed by a byte that may begin a bold
// character of several bytes, which backs up further. Reads the byte after the
// chunk.
template <class Masks>
PlainOverstrikes plain_overstrikes(const std::uint8_t* in, std::uint64_t stops,
                                   bool column_above_0) {
    std::uint64_t backspaces = Masks::equal_to(in, '\b');
    if (backspaces == 0) return {};
    if ((backspaces & 1) != 0 && !column_above_0) return {};
    std::uint64_t lfs = Masks::equal_to(in, '\n');
    if ((stops & ~(backspaces | lfs)) != 0) return {};
    if ((backspaces & (backspaces | lfs) << 1) != 0) return {};  // BS BS, LF BS
    constexpr std::uint8_t lead_least = 0xc2;  // the least lead byte of a sequence
    if ((backspaces << 1 & Masks::from(in, lead_least)) != 0) return {};
    if ((backspaces >> 63) != 0 && in[64] >= lead_least) return {};
    return {backspaces, lfs};
}

// The bytes that the BSs of plain_overstrikes take out: each BS and the byte
// before it (for a BS at the chunk's start, the last byte output before it).
inline std::uint64_t kept_bytes(std::uint64_t backspaces) {
    return ~(backspaces | backspaces >> 1);
}

// Packs the kept bytes of the eight at from (bit k of keep for byte k) at to
// and gives their end; stores eight bytes at to whatever is kept. The word
// form: each byte dropped, from the highest, takes the bytes above it down one.
template <class Masks>
struct KeptBytes {
    static std::uint8_t* pack8(const std::uint8_t* from, unsigned keep, std::uint8_t* to) {
        std::uint64_t word = io::load_word(from);
        for (unsigned dropped = ~keep & 0xff; dropped != 0;) {
            int k = std::bit_width(dropped) - 1;
            std::uint64_t below = (std::uint64_t{1} << (8 * k)) - 1;
            word = (word & below) | ((word >> 8) & ~below);
            dropped &= ~(1u << k);
        }
        io::store_word(to, word);
        return to + std::popcount(keep);
    }
};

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

// Every CPU with AVX2 has the byte shuffle of SSSE3: one per eight bytes.
template <>
struct KeptBytes<io::Masks32> {
    [[gnu::target("avx2")]] static std::uint8_t* pack8(const std::uint8_t* from, unsigned keep,
                                                       std::uint8_t* to) {
        __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
        __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pack_orders[keep]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, order));
        return to + std::popcount(keep);
    }
};
#endif

// Packs the kept bytes of the 64 at in (bit k of keep for byte k) at to and
// gives their end; stores up to eight bytes beyond it.
template <class Masks>
[[gnu::always_inline]] inline std::uint8_t* pack_kept(const std::uint8_t* in, std::uint64_t keep,
                                                      std::uint8_t* to) {
    for (unsigned group = 0; group < 8; ++group)
        to = KeptBytes<Masks>::pack8(in + 8 * group, static_cast<unsigned>(keep >> (8 * group)) & 0xff,
                                     to);
    return to;
}

}  // namespace zet::filters
