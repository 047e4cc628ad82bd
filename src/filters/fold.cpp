#include "filters/fold.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/columns_utf8.h"
#include "filters/fold_columns.h"
#include "filters/lines.h"
#include "io/byte_masks.h"
#include "io/streams.h"

namespace zet::filters {
namespace {

bool is_break(std::uint8_t ch) { return ch == ' ' || ch == '\t'; }
bool is_cut(std::uint8_t ch) { return ch == '\r' || ch == '\n'; }

// The first CR or LF of a piece, or its end. A line has no LF but maybe its
// last byte: one search for CR (and no byte loop) for the piece.
const std::uint8_t* first_cut(const std::uint8_t* begin, const std::uint8_t* end) {
    if (begin == end) return end;
    const std::uint8_t* cr = find(begin, end, '\r');
    if (cr < end) return cr;
    return end[-1] == '\n' ? end - 1 : end;
}

// fold_line on a line that holds no NUL: inline in the walks, which call it
// for each line longer than W, and once out of line for the rest
// (fold_lone_text). The word form's build leaves it out of the walks unless
// told, with two walks in the file.
#if defined(__SSE2__) || defined(__ARM_NEON)
template <bool in_walk = false>
void fold_text(std::span<const std::uint8_t> text, std::size_t width);
#else
template <bool in_walk = false>
[[gnu::always_inline]] inline void fold_text(std::span<const std::uint8_t> text, std::size_t width);
#endif

template <bool in_walk>
void fold_text(std::span<const std::uint8_t> text, std::size_t width) {
    const std::uint8_t* begin = text.data();
    const std::uint8_t* end = begin + text.size();
    // Every piece ends before a byte it drops or has W bytes, W >= 11: at most
    // twice the line and one CR LF more.
    std::uint8_t* out = io::output_room(2 * text.size() + 2);
    if (text.size() <= width) {
        std::memcpy(out, begin, text.size());
        io::output.pos = out + text.size();
        return;
    }
    while (static_cast<std::size_t>(end - begin) > width) {
        std::size_t at = width;
        for (; at > 0 && !is_break(begin[at]); --at)
            if (is_cut(begin[at])) end = begin + at;
        if (at > 0) {
            out = fold_columns::write_piece<in_walk>(out, begin, begin + at);
            begin += at + 1;
            continue;
        }
        // No blank: a CR or LF met on the way back made the piece fit, or it
        // is cut after W bytes and the rest, its line end and any CR the scan
        // did not reach included, is the next piece.
        if (static_cast<std::size_t>(end - begin) <= width) break;
        out = fold_columns::write_piece<in_walk>(out, begin, begin + width);
        begin += width;
    }
    io::output.pos = fold_columns::write_piece<in_walk>(out, begin, first_cut(begin, end));
}

// The walk of fold over whole lines: each chunk of 64 bytes is copied whole,
// which a line of at most W bytes needs; a longer one is folded over its copy,
// and the rest of the chunk is copied again behind it. With utf8, a longer line
// that holds a byte from 128 on is folded by columns (fold_utf8_text).
[[gnu::noinline]] void fold_lone_text(std::span<const std::uint8_t> text, std::size_t width) {
    fold_text(text, width);
}

// fold_text_by_columns out of the walk's loop, which it would crowd, and
// built for the instructions of the walk's masks (AVX2: a count of bits is
// one instruction).
template <class Masks>
[[gnu::noinline]] void fold_walked_by_columns(std::span<const std::uint8_t> text, std::size_t width,
                                              const std::uint8_t* readable) {
    fold_columns::fold_text_by_columns<true>(text, width, readable);
}

#if defined(ZET_MASKS32)
template <>
[[gnu::target("avx2"), gnu::flatten, gnu::noinline]] void fold_walked_by_columns<io::Masks32>(
    std::span<const std::uint8_t> text, std::size_t width, const std::uint8_t* readable) {
    fold_columns::fold_text_by_columns<true>(text, width, readable);
}
#endif

template <bool utf8>
struct WalkFold {
    template <class Masks>
    static Walked run(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul,
                      std::size_t width);
};

template <bool utf8>
template <class Masks>
Walked WalkFold<utf8>::run(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul,
                           std::size_t width) {
    Walked walked{from, 0, WalkStop::block_end};
    std::uint8_t* out = io::output.pos;
    std::uint8_t* line_out = out;  // where the output of the line at walked.from begins
    auto longest = static_cast<std::ptrdiff_t>(width);
    bool high_before = false;  // in the chunks before of the line at walked.from
    for (const std::uint8_t* in = from;; in += 64, out += 64) {
        if (end - in < walk_reach) break;
        if (out >= io::output.limit) {
            walked.stop = WalkStop::room;
            break;
        }
        if (nul - in < 64) {
            walked.stop = WalkStop::nul;
            break;
        }
        std::uint64_t lfs = Masks::equal_to(in, '\n');
        std::ptrdiff_t first_end = lfs ? std::countr_zero(lfs) : 64;
        if (in + first_end - walked.from >= static_cast<std::ptrdiff_t>(longest_part)) {
            walked.stop = WalkStop::long_line;
            break;
        }
        std::uint64_t high = utf8 ? Masks::from_128(in) : 0;  // of the lines not yet ended
        std::memcpy(out, in, 64);
        for (; lfs; lfs &= lfs - 1) {
            int lf = std::countr_zero(lfs);
            const std::uint8_t* next = in + lf + 1;
            ++walked.lines;
            // Up to and with the LF; (1 << 63) * 2 - 1 is all bits.
            std::uint64_t in_line = (std::uint64_t{1} << lf) * 2 - 1;
            bool line_high = high_before || (high & in_line) != 0;
            high &= ~in_line;
            high_before = false;
            if (next - walked.from > longest) {
                io::output.pos = line_out;
                if (utf8 && line_high)
                    fold_walked_by_columns<Masks>({walked.from, next}, width, end);
                else
                    fold_text<true>({walked.from, next}, width);
                std::memcpy(io::output.pos, next, 64);
                out = io::output.pos - (next - in);
            }
            line_out = out + (next - in);
            walked.from = next;
        }
        high_before = high_before || high != 0;
    }
    io::output.pos = line_out;
    return walked;
}

}  // namespace

// Lengths are bytes, a tab is one. A line of at most W bytes, its line end
// included, is copied with its own line end; a longer one is written in pieces,
// each ended by CR LF. A piece ends before the last space or tab among its
// indices 1 to W, which is dropped; a CR or LF met on the way back to it cuts
// the line there. A piece with no such blank is cut after W bytes, and the rest
// is folded again; one that a CR or LF met on the way back made fit is the
// last piece.
void fold_line(std::span<const std::uint8_t> line, std::size_t width) {
    fold_lone_text(up_to_nul(line), width);
}

// The tick comes after the line has been written.
void fold(std::size_t width) {
    auto walk = [width](const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul) {
        return io::run_with_widest_masks<WalkFold<false>>(from, end, nul, width);
    };
    each_walked_line(walk, [width](std::span<const std::uint8_t> text) { return text.size() <= width; },
                   [width](std::span<const std::uint8_t> text) {
                       fold_lone_text(text, width);
                       return text.data() + text.size();
                   });
}

// The walk of fold -u: the byte form's, with each line that holds a byte from
// 128 on and has more than W bytes folded by columns.
Walked fold_walk_utf8(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul,
                      std::size_t width) {
    return io::run_with_widest_masks<WalkFold<true>>(from, end, nul, width);
}

}  // namespace zet::filters
