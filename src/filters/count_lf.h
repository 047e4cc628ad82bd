#pragma once
// The LFs of a block, for the spinner of the filters that tick once per LF.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zet::filters {

// Counted in runs of 255 into a one-byte counter, which the compiler turns into
// vector compares: 3x faster than std::count.
inline long count_lf(std::span<const std::uint8_t> bytes) {
    long lines = 0;
    for (std::size_t start = 0; start < bytes.size(); start += 255) {
        std::uint8_t run_lines = 0;
        auto run = bytes.subspan(start, std::min<std::size_t>(255, bytes.size() - start));
        for (std::uint8_t b : run) run_lines += b == '\n';
        lines += run_lines;
    }
    return lines;
}

// The LFs of 64-byte chunks that a block loop has in hand, added up beside
// its own work: a second pass over each block with count_lf cost ibm_iso 15%
// of the time of cat through a pipe. With SSE2 the counts of the sixteen byte
// lanes go up by one per LF and are folded into a number before they can
// wrap.
class ChunkLfCount {
  public:
#if defined(__SSE2__)
    void add(const std::uint8_t* chunk) {
        const __m128i lf = _mm_set1_epi8('\n');
        for (int k = 0; k < 4; ++k) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * k));
            lanes_ = _mm_sub_epi8(lanes_, _mm_cmpeq_epi8(bytes, lf));
        }
        if (++chunks_ == 63) fold();  // at most 252 per lane
    }

    long total() {
        fold();
        return folded_;
    }

  private:
    void fold() {
        __m128i sums = _mm_sad_epu8(lanes_, _mm_setzero_si128());
        folded_ += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        lanes_ = _mm_setzero_si128();
        chunks_ = 0;
    }

    __m128i lanes_ = _mm_setzero_si128();
    int chunks_ = 0;
#else
    void add(const std::uint8_t* chunk) { folded_ += count_lf({chunk, 64}); }
    long total() const { return folded_; }

  private:
#endif
    long folded_ = 0;
};

}  // namespace zet::filters
