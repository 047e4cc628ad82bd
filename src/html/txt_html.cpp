#include "html/txt_html.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "html/entity_tables.h"
#include "html/utf8.h"
#include "io/byte_masks.h"
#include "io/chunk_stops.h"
#include "io/progress.h"
#include "io/streams.h"

namespace zet::html {
namespace {

constexpr std::string_view page_head =
    "<HTML><HEAD><TITLE>No title</TITLE></HEAD>\r\n<BODY>\r\n<P>";
constexpr std::string_view utf8_page_head =
    "<HTML><HEAD><META charset=\"utf-8\"><TITLE>No title</TITLE></HEAD>\r\n<BODY>\r\n<P>";
constexpr std::string_view page_tail = "\r\n</BODY>\r\n</HTML>\r\n";

// What one input byte writes, at most 8 bytes ("&brvbar;"), kept in a fixed slot
// so that it is always stored whole and the output advanced by its size.
struct Replacement {
    std::array<char, 8> bytes{};
    std::uint8_t size = 0;
};

constexpr Replacement replacement_of(std::string_view text) {
    Replacement r;
    for (char ch : text) r.bytes[r.size++] = ch;
    return r;
}

constexpr Replacement replacement_of(int b) {
    switch (b) {
    case '\n': return replacement_of("\r\n");
    case '\r':
    case 0: return {};  // written nowhere, and not counted as a character
    case '"': return replacement_of("&quot;");
    case '&': return replacement_of("&amp;");
    case '<': return replacement_of("&lt;");
    case '>': return replacement_of("&gt;");
    }
    Replacement r;
    if (b < 127) {
        r.bytes[r.size++] = static_cast<char>(b);
    } else if (b == 127) {
        r.bytes[r.size++] = ' ';
    } else if (b < first_entity_code) {
        r.bytes[r.size++] = static_cast<char>(b - 128);  // 128..159 give the bytes 0..31
    } else {
        r.bytes[r.size++] = '&';
        for (char ch : entity_names[b - first_entity_code]) r.bytes[r.size++] = ch;
        r.bytes[r.size++] = ';';
    }
    return r;
}

constexpr auto replacements = [] {
    std::array<Replacement, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = replacement_of(b);
    return table;
}();
constexpr Replacement paragraph_end = replacement_of("\r\n<P>");

// What the page remembers from byte to byte. The paragraph rule looks at the
// last two counted bytes (all but CR and NUL) and marks the LF that comes after
// exactly one LF, that is the LF that ends the first blank line after content.
// So it is enough to count the LFs in a row at the end of the counted bytes, up
// to 2; the start of the text counts as 2, so leading blank lines give no mark.
struct PageState {
    int line_ends_in_a_row = 2;
    int sequence_left = 0;  // bytes of a UTF-8 sequence copied at the end of the last block
    long ticks_due = 0;  // LFs read since the spinner last turned, but those below
    io::LfLanes block_lfs;    // the LFs of the blocks without CR or NUL
    long block_lfs_done = 0;  // how many of them the spinner turned for
};

// The LFs read since the spinner last turned, which it now turns for.
long take_ticks(PageState& page) {
    long ticks = page.ticks_due;
    long counted = page.block_lfs.total();
    ticks += counted - page.block_lfs_done;
    page.block_lfs_done = counted;
    page.ticks_due = 0;
    return ticks;
}

// Stores the 8-byte slot of b's replacement at out and returns the end of the
// replacement. Every byte takes the same path, the LF too.
std::uint8_t* put_replacement(std::uint8_t* out, std::uint8_t b, PageState& page) {
    bool is_lf = b == '\n';
    const Replacement& r = is_lf && page.line_ends_in_a_row == 1 ? paragraph_end : replacements[b];
    std::memcpy(out, r.bytes.data(), 8);
    if (r.size != 0) page.line_ends_in_a_row = is_lf ? std::min(page.line_ends_in_a_row + 1, 2) : 0;
    page.ticks_due += is_lf;
    return out + r.size;
}

// Bit k of each mask for byte k of a block of 64.
struct BlockBits {
    std::uint64_t replaced;   // not copied as it is: LF, CR, NUL, the four escaped
                              // characters and 127..255
    std::uint64_t lfs;        // LF
    std::uint64_t uncounted;  // not 0 when the block holds a CR or NUL
};

// The masks of the 64 bytes at block, in one pass of the width of Masks.
template <class Masks>
BlockBits block_bits(const std::uint8_t* block);

// Sixteen bytes at a time.
template <>
[[gnu::always_inline]] inline BlockBits block_bits<io::Masks16>(const std::uint8_t* block) {
    io::Bytes16 replaced[4], lfs[4], uncounted = io::zeros();
    for (int part = 0; part < 4; ++part) {
        io::Bytes16 x = io::load16(block + 16 * part);
        lfs[part] = io::equal(x, '\n');
        io::Bytes16 crs_and_nuls = io::equal(x, 0) | io::equal(x, '\r');
        uncounted = uncounted | crs_and_nuls;
        // x | 4 is '&' for '"' (34) and '&' (38), x | 2 is '>' for '<' and '>':
        // two compares fewer.
        replaced[part] = lfs[part] | crs_and_nuls | io::equal(x | io::splat(4), '&') |
                         io::equal(x | io::splat(2), '>') | io::at_least(x, 127);
    }
    auto mask = [](const io::Bytes16(&parts)[4]) {
        return io::bits_of_64(parts[0], parts[1], parts[2], parts[3]);
    };
    return {mask(replaced), mask(lfs), io::bits_of(uncounted)};
}

#if defined(ZET_MASKS32)
// Thirty-two bytes at a time, each byte sorted by its two halves (nibbles).
// The bytes of each class below share their high half, so a byte is in a
// class when the table of its high half and that of its low half both name
// it: two lookups and an AND give the class bits of 32 bytes, and one pass
// all three masks.
namespace classes {
constexpr std::uint8_t lf = 1;             // 0A
constexpr std::uint8_t uncounted = 2;      // 00 and 0D
constexpr std::uint8_t quote_amp = 4;      // 22 and 26
constexpr std::uint8_t less_greater = 8;   // 3C and 3E
constexpr std::uint8_t del = 16;           // 7F
constexpr std::uint8_t high = 32;          // 80 to FF
constexpr std::array<std::uint8_t, 16> by_high_half = {
    lf | uncounted, 0, quote_amp, less_greater, 0, 0, 0, del,  // 0 to 7
    high, high, high, high, high, high, high, high,            // 8 to F
};
constexpr std::array<std::uint8_t, 16> by_low_half = {
    high | uncounted,    high,      high | quote_amp,    high,      // 0 to 3
    high,                high,      high | quote_amp,    high,      // 4 to 7
    high,                high,      high | lf,           high,      // 8 to B
    high | less_greater, high | uncounted, high | less_greater, high | del,  // C to F
};
}  // namespace classes

template <>
[[gnu::target("avx2")]] BlockBits block_bits<io::Masks32>(const std::uint8_t* block) {
    const __m256i by_high = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes::by_high_half.data())));
    const __m256i by_low = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(classes::by_low_half.data())));
    const __m256i low_half = _mm256_set1_epi8(0x0f);
    BlockBits masks{};
    for (int half = 0; half < 2; ++half) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * half));
        __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), low_half);
        __m256i in = _mm256_and_si256(_mm256_shuffle_epi8(by_high, high),
                                      _mm256_shuffle_epi8(by_low, _mm256_and_si256(x, low_half)));
        // The bits of lf (1) and uncounted (2) moved to the top of their byte.
        auto replaced = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(in, _mm256_setzero_si256())));
        auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(in, 7)));
        auto uncounted = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(in, 6)));
        int shift = 32 * half;
        masks.replaced |= std::uint64_t{replaced} << shift;
        masks.lfs |= std::uint64_t{lfs} << shift;
        masks.uncounted |= std::uint64_t{uncounted} << shift;
    }
    return masks;
}
#endif

// The replacements as the stop loop takes them, per byte and, from 256 on,
// per byte when the paragraph rule marks it (only the LF is ever marked): the
// 8-byte slots, and apart from them how many bytes the output gains over the
// one byte read (-1 for a byte written nowhere), so that each is found by its
// index alone.
struct Slots {
    std::array<std::array<char, 8>, 512> bytes;
    std::array<std::int8_t, 512> growth;
};

constexpr auto slots = [] {
    Slots table{};
    auto set = [&table](int index, const Replacement& r) {
        table.bytes[index] = r.bytes;
        table.growth[index] = static_cast<std::int8_t>(r.size - 1);
    };
    for (int b = 0; b < 256; ++b) {
        set(b, replacements[b]);
        set(256 + b, replacements[b]);
    }
    set(256 + '\n', paragraph_end);
    return table;
}();

// Copies 64 bytes, in the widest stores of Masks.
template <class Masks>
inline void copy64(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, 64);
}

#if defined(ZET_MASKS32)
template <>
[[gnu::target("avx2")]] inline void copy64<io::Masks32>(std::uint8_t* to,
                                                        const std::uint8_t* from) {
    for (int half = 0; half < 64; half += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + half),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + half)));
}
#endif

// The 64 bytes at block to out, each byte of stops replaced by its slot (from
// 256 on where marks has its bit): the block is stored whole, and again after
// each stop from the byte after it, so that plain runs cost no copy of their
// own. Reads up to 128 bytes at block, writes up to 64 bytes past the end
// that it returns. Without marks the index needs no bit of them.
template <class Masks, bool with_marks>
[[gnu::always_inline]] inline std::uint8_t* replace_stops(const std::uint8_t* block,
                                                          std::uint8_t* out, std::uint64_t stops,
                                                          std::uint64_t marks) {
    copy64<Masks>(out, block);
    // out - block stays the shift of the output behind the input, so that
    // byte k of the block goes to out + k.
    for (; stops != 0; stops &= stops - 1) {
        auto k = static_cast<unsigned>(std::countr_zero(stops));
        unsigned index = block[k];
        if constexpr (with_marks) index |= static_cast<unsigned>(marks >> k & 1) << 8;
        std::memcpy(out + k, slots.bytes[index].data(), 8);
        out += slots.growth[index];
        copy64<Masks>(out + k + 1, block + k + 1);
    }
    return out + 64;
}

// The LFs of a block without CR or NUL that the paragraph rule marks: an LF
// after exactly one LF, with the two bytes before the block as the count of
// LFs in a row says. The count after the block follows from its last two bytes.
std::uint64_t marked_lfs(std::uint64_t lfs, PageState& page) {
    std::uint64_t last = page.line_ends_in_a_row >= 1, second_last = page.line_ends_in_a_row == 2;
    std::uint64_t marks = lfs & (lfs << 1 | last) & ~(lfs << 2 | last << 1 | second_last);
    page.line_ends_in_a_row = lfs >> 63 == 0 ? 0 : lfs >> 62 == 2 ? 1 : 2;
    return marks;
}

// Counts the LFs of a block without CR or NUL for the spinner. Where the CPU
// has AVX2 it has a popcount instruction too; without it, the LFs are
// compared again into byte lanes: the four compares of block_bits kept for
// this made the loop spill registers.
template <class Masks>
void count_block_lfs(const std::uint8_t* block, std::uint64_t lfs, PageState& page) {
    if constexpr (std::is_same_v<Masks, io::Masks16>) {
        for (int part = 0; part < 4; ++part)
            page.block_lfs.add(io::equal(io::load16(block + 16 * part), '\n'));
    } else {
        page.ticks_due += std::popcount(lfs);
    }
}

// Translates the 64 bytes at block to out, reading up to 128 bytes at block and
// writing up to 64 bytes past the end that it returns. The block is stored as it
// is, and again after each replacement from the byte after the replaced one,
// so that plain runs cost no copy of their own and the loop only branches per
// replaced byte, far faster than a store per input byte (docs/benchmarks.md).
//
// In a block without CR or NUL, which do not count as characters, the
// paragraph marks are found for the whole block from its mask of LFs, and
// each replacement is one load from a table, without the branches on the
// count of LFs in a row. Other blocks
// (DOS text) take the bytewise rules per replaced byte.
//
// With utf8, a valid UTF-8 sequence is left as copied: its bytes are no
// replaced bytes, also those past the block, which the next block skips.
template <bool utf8, class Masks>
[[gnu::always_inline]] inline std::uint8_t* translate_block(const std::uint8_t* block,
                                                            std::uint8_t* out, PageState& page,
                                                            BlockBits bits) {
    if constexpr (utf8) {
        std::uint64_t left_over = (std::uint64_t{1} << page.sequence_left) - 1;
        bits.replaced &= ~left_over;
        page.sequence_left = 0;
        // Most blocks of European text hold only two-byte sequences: each
        // byte from 128 on a lead C2..DF with a continuation 80..BF after it,
        // seen in one step for the block rather than with a branch per byte
        // (docs/benchmarks.md, "txt_html -u").
        std::uint64_t high = Masks::from(block, 0x80);
        if ((high & ~left_over) == 0) return translate_block<false, Masks>(block, out, page, bits);
        std::uint64_t continuation = high & Masks::below(block, 0xc0);
        std::uint64_t lead =
            high & ~continuation & Masks::below(block, 0xe0) & ~Masks::below(block, 0xc2);
        if ((lead | continuation) == high && continuation == (lead << 1 | left_over) &&
            lead >> 63 == 0) {
            bits.replaced &= ~high;
            return translate_block<false, Masks>(block, out, page, bits);
        }
        for (std::uint64_t rest = bits.replaced; rest != 0; rest &= rest - 1) {
            auto at = static_cast<unsigned>(std::countr_zero(rest));
            if (block[at] < 0x80) continue;
            int length = utf8_sequence(block + at, 4);  // the 128 bytes at block are readable
            if (length <= 0) continue;
            std::uint64_t sequence = (std::uint64_t{1} << length) - 1;
            bits.replaced &= ~(sequence << at);
            if (at < 63) rest &= ~((sequence >> 1) << (at + 1));  // its continuation bytes
            page.sequence_left = std::max(0, static_cast<int>(at) + length - 64);
        }
    }
    if (bits.uncounted == 0) {
        std::uint64_t marks = marked_lfs(bits.lfs, page);
        count_block_lfs<Masks>(block, bits.lfs, page);
        if (marks == 0) return replace_stops<Masks, false>(block, out, bits.replaced, 0);
        return replace_stops<Masks, true>(block, out, bits.replaced, marks);
    }
    const std::uint8_t* copied = block;  // just after the last replaced byte
    auto replace = [&](const std::uint8_t* replaced, std::uint8_t* to) {
        if (replaced != copied) page.line_ends_in_a_row = 0;
        copied = replaced + 1;
        return io::AfterStop{replaced + 1, put_replacement(to, *replaced, page)};
    };
    out = io::copy_around_stops({block, out}, bits.replaced, replace).out;
    if (copied != block + 64) page.line_ends_in_a_row = 0;
    return out;
}

// The blocks of 64 bytes from in on, each translated with its masks, while a
// whole block is left before end and the 128 bytes it reads before
// readable_end; gives where the input and the output go on.
template <bool utf8>
struct TranslateBlocks {
    template <class Masks>
    static io::ChunkPlace run(const std::uint8_t* in, const std::uint8_t* end,
                              const std::uint8_t* readable_end, std::uint8_t* out,
                              PageState* page) {
        for (; end - in >= 64 && readable_end - in >= 128; in += 64)
            out = translate_block<utf8, Masks>(in, out, *page, block_bits<Masks>(in));
        return {in, out};
    }
};

// Input is taken in chunks small enough for their largest output (8 bytes per
// byte) and the overhang of the last block store to fit the room left before
// the next write of output, which is made when less than this is left. The
// bytes of a chunk short of a whole block wait for the next chunk, unless the
// bytes at hand end there: only they go a byte at a time.
constexpr std::size_t least_room = 16 * 1024;

void txt_html_latin1() {
    io::put_text(page_head);
    PageState page;
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) break;
        if (io::output_left() < least_room) io::flush_output();
        auto chunk = block.first(std::min(block.size(), (io::output_left() - 64) / 8));
        std::uint8_t* out = io::output.pos;
        const std::uint8_t* in = chunk.data();
        const std::uint8_t* end = in + chunk.size();
        const std::uint8_t* readable_end = block.data() + block.size();
        auto blocks_end =
            io::run_with_widest_masks<TranslateBlocks<false>>(in, end, readable_end, out, &page);
        in = blocks_end.in;
        out = blocks_end.out;
        if (readable_end - in < 128)
            for (; in < end; ++in) out = put_replacement(out, *in, page);
        io::output.pos = out;
        io::consume(static_cast<std::size_t>(in - chunk.data()));
        io::progress_ticks(take_ticks(page));
    }
    io::put_text(page_tail);
}

// The same for UTF-8 text. The last three bytes of what is at hand wait for
// the next read, unless the input ends there, so that every sequence is
// whole in the bytes looked at.
constexpr std::size_t longest_sequence = 4;

void txt_html_utf8() {
    io::put_text(utf8_page_head);
    auto start = io::peek_input(3);
    if (start.size() >= 3 && start[0] == 0xef && start[1] == 0xbb && start[2] == 0xbf)
        io::consume(3);
    PageState page;
    for (;;) {
        auto block = io::peek_input(128);
        if (block.empty()) break;
        std::size_t ready =
            block.size() >= longest_sequence ? block.size() - (longest_sequence - 1) : block.size();
        if (io::output_left() < least_room) io::flush_output();
        ready = std::min(ready, (io::output_left() - 64) / 8);
        std::uint8_t* out = io::output.pos;
        const std::uint8_t* in = block.data();
        const std::uint8_t* end = in + ready;
        const std::uint8_t* readable_end = block.data() + block.size();
        auto blocks_end =
            io::run_with_widest_masks<TranslateBlocks<true>>(in, end, readable_end, out, &page);
        in = blocks_end.in;
        out = blocks_end.out;
        // The rest of a sequence that the last block began, then a byte at a
        // time at the end of the bytes at hand.
        std::memcpy(out, in, static_cast<std::size_t>(page.sequence_left));
        out += page.sequence_left;
        in += page.sequence_left;
        page.sequence_left = 0;
        while (in < end && readable_end - in < 128) {
            int length =
                *in < 0x80
                    ? 0
                    : utf8_sequence(in, static_cast<std::size_t>(block.data() + block.size() - in));
            if (length > 0) {
                std::memcpy(out, in, static_cast<std::size_t>(length));
                out += length;
                in += length;
                page.line_ends_in_a_row = 0;
            } else {
                out = put_replacement(out, *in++, page);
            }
        }
        io::output.pos = out;
        io::consume(static_cast<std::size_t>(in - block.data()));
        io::progress_ticks(take_ticks(page));
    }
    io::put_text(page_tail);
}

}  // namespace

// One pass, constant memory, no line limit: the page head, the text with the
// escapes, entities and paragraph marks, CR LF for every LF, the page tail.
// CR and NUL are dropped without counting as characters, so DOS and UNIX text
// give the same page. One tick per input LF. With utf8, valid UTF-8 sequences
// are copied, the head declares UTF-8, and a byte order mark is dropped.
void txt_html(bool utf8) {
    if (utf8)
        txt_html_utf8();
    else
        txt_html_latin1();
}

}  // namespace zet::html
