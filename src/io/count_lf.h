#pragma once
// Counting LFs for the spinner of the transformations that tick once per LF,
// without a call or a branch per LF.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zet::io {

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

#if defined(__SSE2__)
// Sixteen byte lanes, each counting the LFs of its lane in the masks it is
// given (0xff at an LF), folded into a number before a lane can wrap. For
// loops that have the bytes in vector registers already: a second pass over
// each block with count_lf cost ibm_iso 15% of the time of cat through a pipe,
// and counting the bits of a mask per chunk 3% of html_txt's run.
class LfLanes {
  public:
    void add(__m128i lfs) {
        lanes_ = _mm_sub_epi8(lanes_, lfs);
        if (++adds_ == 255) fold();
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
        adds_ = 0;
    }

    __m128i lanes_ = _mm_setzero_si128();
    unsigned adds_ = 0;
    long folded_ = 0;
};
#endif

// The LFs of the 64-byte chunks that a block loop has in hand.
class ChunkLfCount {
  public:
#if defined(__SSE2__)
    void add(const std::uint8_t* chunk) {
        for (int k = 0; k < 4; ++k) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * k));
            lanes_.add(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        }
    }
    long total() { return lanes_.total(); }

  private:
    LfLanes lanes_;
#else
    void add(const std::uint8_t* chunk) { total_ += count_lf({chunk, 64}); }
    long total() const { return total_; }

  private:
    long total_ = 0;
#endif
};

}  // namespace zet::io
