#include "filters/fold.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "filters/columns_utf8.h"
#include "filters/fold_columns.h"
#include "filters/lines.h"
#include "filters/overstrike_chunks.h"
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

// The AVX-512 walk sends here only the lines whose chunks it did not find all
// plain; one whose first chunk only the line before made odd is still plain
// read alone, which fold_text_by_columns tries first.
template <>
[[gnu::target(ZET_COMPRESS_TARGET), gnu::flatten, gnu::noinline]] void fold_walked_by_columns<CompressMasks>(
    std::span<const std::uint8_t> text, std::size_t width, const std::uint8_t* readable) {
    fold_columns::fold_text_by_columns<true>(text, width, readable);
}
#endif

// How a walk of fold -u keeps the masks of its chunks: with AVX-512 each
// chunk's characters are read as the walk takes it, and a line of plain
// chunks folds from them out of the loop; else each long line is read alone
// (fold_walked_by_columns), which costs AVX2 fewer instructions.
struct NoWalkedChunks {
    explicit NoWalkedChunks(const std::uint8_t*) {}
};
void fold_walked_plain(const NoWalkedChunks&, std::size_t, std::size_t, std::size_t, std::size_t) {}

template <class Masks>
struct WalkReading {
    using Chunks = NoWalkedChunks;
};

#if defined(ZET_MASKS32)
using WalkedChunks64 =
    fold_columns::WalkedChunks<characters_of_chunk_avx512, fold_columns::fold_stops_of_avx512, FastBits>;

template <>
struct WalkReading<CompressMasks> {
    using Chunks = WalkedChunks64;
};

[[gnu::target(ZET_COMPRESS_TARGET), gnu::flatten, gnu::noinline]] void fold_walked_plain(
    const WalkedChunks64& chunks, std::size_t first, std::size_t stop, std::size_t past, std::size_t width) {
    fold_columns::fold_plain_line<true>(chunks, chunks.from, first, stop, past, width);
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
    using Chunks = typename WalkReading<Masks>::Chunks;
    constexpr bool by_chunks = utf8 && !std::is_same_v<Chunks, NoWalkedChunks>;
    [[maybe_unused]] Chunks chunks(from);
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
        [[maybe_unused]] auto chunk = static_cast<std::size_t>(in - from) / 64;
        if constexpr (by_chunks) chunks.read(chunk, high);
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
                // A line of plain chunks folds from their masks, and where it
                // fits by columns the output holds it already.
                bool plain = false;
                [[maybe_unused]] auto first = static_cast<std::size_t>(walked.from - from);
                [[maybe_unused]] auto stop = static_cast<std::size_t>(next - from);
                [[maybe_unused]] std::size_t past = 0;
                if constexpr (by_chunks) {
                    if (line_high && chunks.plain_from(first)) {
                        plain = true;
                        chunks.fill_to(chunk + 1);
                        past = fold_columns::plain_reach(chunks, first, stop, width);
                    }
                }
                if (!plain || past != stop) {
                    io::output.pos = line_out;
                    if (plain)
                        fold_walked_plain(chunks, first, stop, past, width);
                    else if (utf8 && line_high)
                        fold_walked_by_columns<Masks>({walked.from, next}, width, end);
                    else
                        fold_text<true>({walked.from, next}, width);
                    std::memcpy(io::output.pos, next, 64);
                    out = io::output.pos - (next - in);
                }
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
#if defined(ZET_MASKS32)
// The walk built for AVX-512 where the CPU has it, as man's block loop.
[[gnu::target(ZET_COMPRESS_TARGET), gnu::flatten]] static Walked fold_walk_utf8_compress(
    const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul, std::size_t width) {
    return WalkFold<true>::run<CompressMasks>(from, end, nul, width);
}
#endif

Walked fold_walk_utf8(const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul,
                      std::size_t width) {
#if defined(ZET_MASKS32)
    if (use_compress && io::chosen_mask_width == io::MaskWidth::thirty_two)
        return fold_walk_utf8_compress(from, end, nul, width);
#endif
    return io::run_with_widest_masks<WalkFold<true>>(from, end, nul, width);
}

}  // namespace zet::filters
