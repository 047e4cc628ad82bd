#pragma once
// Masks of 64 bytes for the block loops of the filters: bit k stands for byte k
// at p. With SSE2, which every x86-64 has, sixteen bytes are compared at once;
// elsewhere one at a time. A loop over the set bits of a mask finds the bytes
// that matter without a branch per byte or a call per byte found: in a 64-byte
// chunk they are taken in order, the chunk is copied whole and copied again
// behind each one that changes the output.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zet::filters {

#if defined(__SSE2__)

template <class Compare>
std::uint64_t mask_of(const std::uint8_t* p, Compare compare) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(compare(bytes)));
        mask |= std::uint64_t{bits} << (16 * k);
    }
    return mask;
}

inline std::uint64_t bytes_equal_to(const std::uint8_t* p, std::uint8_t ch) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(ch));
    return mask_of(p, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, wanted); });
}

// limit is 1 or more.
inline std::uint64_t bytes_below(const std::uint8_t* p, std::uint8_t limit) {
    const __m128i most = _mm_set1_epi8(static_cast<char>(limit - 1));
    return mask_of(p, [&](__m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(b, most), b); });
}

inline std::uint64_t bytes_from(const std::uint8_t* p, std::uint8_t least) {
    const __m128i low = _mm_set1_epi8(static_cast<char>(least));
    return mask_of(p, [&](__m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(b, low), b); });
}

#else

template <class Test>
std::uint64_t mask_of(const std::uint8_t* p, Test test) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= std::uint64_t{test(p[k])} << k;
    return mask;
}

inline std::uint64_t bytes_equal_to(const std::uint8_t* p, std::uint8_t ch) {
    return mask_of(p, [ch](std::uint8_t b) { return b == ch; });
}

inline std::uint64_t bytes_below(const std::uint8_t* p, std::uint8_t limit) {
    return mask_of(p, [limit](std::uint8_t b) { return b < limit; });
}

inline std::uint64_t bytes_from(const std::uint8_t* p, std::uint8_t least) {
    return mask_of(p, [least](std::uint8_t b) { return b >= least; });
}

#endif

}  // namespace zet::filters
