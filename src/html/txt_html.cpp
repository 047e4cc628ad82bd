#include "html/txt_html.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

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
    std::uint64_t uncounted;  // CR and NUL
};

// The masks of the 64 bytes at block, compared sixteen at a time.
BlockBits block_bits(const std::uint8_t* block) {
    io::Bytes16 replaced[4], lfs[4], uncounted[4];
    for (int part = 0; part < 4; ++part) {
        io::Bytes16 x = io::load16(block + 16 * part);
        lfs[part] = io::equal(x, '\n');
        uncounted[part] = io::equal(x, 0) | io::equal(x, '\r');
        // x | 4 is '&' for '"' (34) and '&' (38), x | 2 is '>' for '<' and '>':
        // two compares fewer.
        replaced[part] = lfs[part] | uncounted[part] | io::equal(x | io::splat(4), '&') |
                         io::equal(x | io::splat(2), '>') | io::at_least(x, 127);
    }
    auto mask = [](const io::Bytes16(&parts)[4]) {
        return io::bits_of_64(parts[0], parts[1], parts[2], parts[3]);
    };
    return {mask(replaced), mask(lfs), mask(uncounted)};
}

// Per byte, its replacement; from 256 on, per byte, its replacement when the
// paragraph rule marks it (only the LF is ever marked).
constexpr auto marked_replacements = [] {
    std::array<Replacement, 512> table{};
    for (int b = 0; b < 256; ++b) table[b] = table[256 + b] = replacements[b];
    table[256 + '\n'] = paragraph_end;
    return table;
}();

// The LFs of a block without CR or NUL that the paragraph rule marks: an LF
// after exactly one LF, with the two bytes before the block as the count of
// LFs in a row says. The count after the block follows from its last two bytes.
std::uint64_t marked_lfs(std::uint64_t lfs, PageState& page) {
    std::uint64_t last = page.line_ends_in_a_row >= 1, second_last = page.line_ends_in_a_row == 2;
    std::uint64_t marks = lfs & (lfs << 1 | last) & ~(lfs << 2 | last << 1 | second_last);
    page.line_ends_in_a_row = lfs >> 63 == 0 ? 0 : lfs >> 62 == 2 ? 1 : 2;
    return marks;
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
template <bool utf8>
std::uint8_t* translate_block(const std::uint8_t* block, std::uint8_t* out, PageState& page,
                              BlockBits bits) {
    if constexpr (utf8) {
        std::uint64_t left_over = (std::uint64_t{1} << page.sequence_left) - 1;
        bits.replaced &= ~left_over;
        page.sequence_left = 0;
        // Most blocks of European text hold only two-byte sequences: each
        // byte from 128 on a lead C2..DF with a continuation 80..BF after it,
        // seen in one step for the block rather than with a branch per byte
        // (docs/benchmarks.md, "txt_html -u").
        std::uint64_t high = io::bytes_from(block, 0x80);
        if ((high & ~left_over) == 0) return translate_block<false>(block, out, page, bits);
        std::uint64_t continuation = high & io::bytes_below(block, 0xc0);
        std::uint64_t lead =
            high & ~continuation & io::bytes_below(block, 0xe0) & ~io::bytes_below(block, 0xc2);
        if ((lead | continuation) == high && continuation == (lead << 1 | left_over) &&
            lead >> 63 == 0) {
            bits.replaced &= ~high;
            return translate_block<false>(block, out, page, bits);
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
        // The LFs compared again: the four compares of block_bits kept for this
        // made the loop spill registers.
        for (int part = 0; part < 4; ++part)
            page.block_lfs.add(io::equal(io::load16(block + 16 * part), '\n'));
        auto replace = [&](const std::uint8_t* replaced, std::uint8_t* to) {
            auto at = static_cast<unsigned>(replaced - block);
            const Replacement& r = marked_replacements[*replaced | (marks >> at & 1) << 8];
            std::memcpy(to, r.bytes.data(), 8);
            return io::AfterStop{replaced + 1, to + r.size};
        };
        return io::copy_around_stops({block, out}, bits.replaced, replace).out;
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

template <bool utf8>
std::uint8_t* translate_block(const std::uint8_t* block, std::uint8_t* out, PageState& page) {
    return translate_block<utf8>(block, out, page, block_bits(block));
}

// Input is taken in chunks small enough for their largest output (8 bytes per
// byte) and the overhang of the last block store to fit the room left before
// the next write of output, which is made when less than this is left.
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
        for (; end - in >= 128; in += 64) out = translate_block<false>(in, out, page);
        for (; in < end; ++in) out = put_replacement(out, *in, page);
        io::output.pos = out;
        io::consume(chunk.size());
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
        auto block = io::peek_input(longest_sequence);
        if (block.empty()) break;
        std::size_t ready =
            block.size() >= longest_sequence ? block.size() - (longest_sequence - 1) : block.size();
        if (io::output_left() < least_room) io::flush_output();
        ready = std::min(ready, (io::output_left() - 64) / 8);
        std::uint8_t* out = io::output.pos;
        const std::uint8_t* in = block.data();
        const std::uint8_t* end = in + ready;
        for (; end - in >= 128; in += 64) out = translate_block<true>(in, out, page);
        // The rest of a sequence that the last block began, then a byte at a time.
        std::memcpy(out, in, static_cast<std::size_t>(page.sequence_left));
        out += page.sequence_left;
        in += page.sequence_left;
        page.sequence_left = 0;
        while (in < end) {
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
