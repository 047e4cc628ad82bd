#include "filters/maps_utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <type_traits>

#include "filters/code_page_437.h"
#include "filters/maps.h"
#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/streams.h"
#include "io/unicode.h"
#include "io/utf8.h"

namespace zet::filters {
namespace {

// The UTF-8 of each byte 128..255 of code page 437, its bytes from the low
// end of the word, and their count.
struct Encoded {
    std::uint32_t bytes;
    std::uint8_t length;
};

constexpr std::array<Encoded, 128> encode_code_page() {
    std::array<Encoded, 128> table{};
    for (std::size_t b = 0; b < 128; ++b) {
        std::uint8_t utf8[4] = {};
        auto length = static_cast<std::uint8_t>(io::encode_character(code_page_437[b], utf8));
        table[b] = {static_cast<std::uint32_t>(utf8[0] | utf8[1] << 8 | utf8[2] << 16), length};
    }
    return table;
}
constexpr std::array<Encoded, 128> encoded_437 = encode_code_page();

// Maps count bytes from in to out and gives the end of what it wrote; out has
// room for 3 bytes per input byte and 128 more. Mostly ASCII text: a chunk of
// 64 bytes is copied whole, and behind each byte from 128 on, found through a
// mask, its UTF-8 is written and the rest of the chunk copied again.
std::uint8_t* expand_code_page(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    const std::uint8_t* end = in + count;
    for (; end - in >= 128; in += 64) {
        std::uint64_t high = io::bytes_from(in, 128);
        std::memcpy(out, in, 64);
        std::size_t done = 0;  // out holds the output of in[done] on
        for (; high != 0; high &= high - 1) {
            auto k = static_cast<std::size_t>(std::countr_zero(high));
            out += k - done;
            Encoded e = encoded_437[in[k] - 128];
            std::memcpy(out, &e.bytes, 4);
            out += e.length;
            done = k + 1;
            std::memcpy(out, in + done, 64);
        }
        out += 64 - done;
    }
    for (; in < end; ++in) {
        if (*in < 128) {
            *out++ = *in;
            continue;
        }
        Encoded e = encoded_437[*in - 128];
        std::memcpy(out, &e.bytes, 4);
        out += e.length;
    }
    return out;
}

}  // namespace

void ibm_iso_utf8() {
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) return;
        block = block.first(std::min<std::size_t>(block.size(), 16 * 1024));
        if (io::spinner_on) io::progress_ticks(io::count_lf(block));
        std::uint8_t* out = io::output_room(3 * block.size() + 128);
        io::output.pos = expand_code_page(block.data(), block.size(), out);
        io::consume(block.size());
    }
}

namespace {

// The byte of code page 437 for each character beyond 127 that it has, in
// order of character, for the search.
struct Glyph {
    char32_t character;
    std::uint8_t byte;
};

constexpr std::array<Glyph, 128> glyphs_by_character() {
    std::array<Glyph, 128> table{};
    for (std::size_t b = 0; b < 128; ++b)
        table[b] = {code_page_437[b], static_cast<std::uint8_t>(128 + b)};
    std::sort(table.begin(), table.end(),
              [](const Glyph& a, const Glyph& b) { return a.character < b.character; });
    return table;
}
constexpr std::array<Glyph, 128> glyphs = glyphs_by_character();

constexpr char32_t last_glyph = std::max_element(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) {
    return a.character < b.character;
})->character;

// Beyond the last character whose decomposition starts with one that code
// page 437 has, no decomposition gives it a letter.
constexpr char32_t last_decomposed_to_glyph() {
    char32_t last = 0;
    for (const auto& d : io::unicode::decompositions) {
        bool has = d.first < 127;
        for (char32_t ch : code_page_437) has = has || ch == d.first;
        if (has) last = std::max(last, d.character);
    }
    return last;
}
constexpr char32_t last_decomposed = last_decomposed_to_glyph();

// The byte of ch in code page 437, or 0 when it has none (ch > 127).
std::uint8_t glyph_of(char32_t ch) {
    if (ch > last_glyph) return 0;
    auto hit = std::lower_bound(glyphs.begin(), glyphs.end(), ch,
                                [](const Glyph& g, char32_t c) { return g.character < c; });
    return hit != glyphs.end() && hit->character == ch ? hit->byte : 0;
}

// The bytes for U+0080..U+00FF: code page 437's own, else iso_ibm_map's.
std::array<std::uint8_t, 128> latin1_bytes() {
    std::array<std::uint8_t, 128> table{};
    for (char32_t ch = 128; ch < 256; ++ch) {
        std::uint8_t glyph = glyph_of(ch);
        table[ch - 128] = glyph ? glyph : static_cast<std::uint8_t>(iso_ibm_map[ch - 127]);
    }
    return table;
}
const std::array<std::uint8_t, 128> latin1_to_437 = latin1_bytes();

std::uint8_t byte_of(char32_t ch) {
    if (ch < 127) return static_cast<std::uint8_t>(ch);
    if (ch < 256) return ch == 127 ? ' ' : latin1_to_437[ch - 128];
    if (std::uint8_t glyph = glyph_of(ch)) return glyph;
    if (ch > last_decomposed) return ' ';
    char32_t base = io::decomposition_start(ch);
    if (base < 127) return static_cast<std::uint8_t>(base);
    std::uint8_t glyph = base == ch ? 0 : glyph_of(base);
    return glyph ? glyph : ' ';
}

// A byte that begins no valid sequence, read as ISO 8859-1.
std::uint8_t byte_of_invalid(std::uint8_t b) {
    return b < 127 ? b : static_cast<std::uint8_t>(iso_ibm_map[b - 127]);
}

// The bytes at the end of [begin, end) that begin a valid sequence the end cut
// short: 0 to 3.
std::size_t cut_sequence(const std::uint8_t* begin, const std::uint8_t* end) {
    for (std::size_t k = 1; k <= 3 && k <= static_cast<std::size_t>(end - begin); ++k) {
        const std::uint8_t* lead = end - k;
        if (*lead < 0xc0) continue;
        // Completed with the smallest continuation bytes it may take: valid then?
        std::uint8_t probe[4] = {0x80, 0x80, 0x80, 0x80};
        std::memcpy(probe, lead, k);
        if (lead[0] == 0xe0 && k == 1) probe[1] = 0xa0;
        if (lead[0] == 0xf0 && k == 1) probe[1] = 0x90;
        std::size_t length = io::sequence_length(probe, probe + 4);
        return length > k ? k : 0;
    }
    return 0;
}

// The code page 437 byte of every character below U+10000, for the loop: of
// those below U+0800 in one table, of the others through the table of their
// block of 64, most of which are all spaces and share one. A character of a
// block beyond those there is room for goes by byte_of.
struct CodePageTables {
    static constexpr std::uint8_t no_block = 0xff;
    std::array<std::uint8_t, 0x800> below_800;
    std::array<std::uint8_t, 0x10000 / 64> block_of;
    std::array<std::array<std::uint8_t, 64>, 64> blocks;
};

// Every character is a space but those of code page 437 and those whose
// decomposition starts with one of its characters or with ASCII.
CodePageTables code_page_tables() {
    CodePageTables tables{};
    for (char32_t ch = 0; ch < 0x800; ++ch) tables.below_800[ch] = ch < 256 ? byte_of(ch) : ' ';
    tables.blocks[0].fill(' ');
    std::size_t used = 1;
    auto set = [&](char32_t ch) {
        if (ch < 0x800) {
            tables.below_800[ch] = byte_of(ch);
            return;
        }
        if (ch > 0xffff) return;
        std::uint8_t& block = tables.block_of[ch / 64];
        if (block == 0 && used < tables.blocks.size()) {
            block = static_cast<std::uint8_t>(used++);
            tables.blocks[block].fill(' ');
        } else if (block == 0) {
            block = CodePageTables::no_block;
        }
        if (block != CodePageTables::no_block) tables.blocks[block][ch % 64] = byte_of(ch);
    };
    for (const auto& d : io::unicode::decompositions) set(d.character);
    for (const Glyph& g : glyphs) set(g.character);
    return tables;
}
// Built on the first run of iso_ibm -u, not at the start of every run.
const CodePageTables& code_page() {
    static const CodePageTables tables = code_page_tables();
    return tables;
}

// The byte of the character below U+10000 of 2 or 3 bytes, ch.
inline std::uint8_t byte_of_bmp(unsigned ch, const CodePageTables& tables) {
    std::uint8_t block = tables.block_of[ch / 64];
    if (block == CodePageTables::no_block) [[unlikely]]
        return byte_of(ch);
    return tables.blocks[block][ch % 64];
}

// The code page 437 byte of the character or invalid byte at p, before end,
// and its length: 2- and 3-byte sequences through the tables.
inline std::uint8_t reduce_one(const std::uint8_t* p, const std::uint8_t* end, std::size_t& length,
                               const CodePageTables& tables) {
    std::uint8_t b = *p;
    if (b < 127) {
        length = 1;
        return b;
    }
    if (b >= 0xc2 && b < 0xe0 && end - p >= 2 && (p[1] & 0xc0) == 0x80) {
        length = 2;
        return tables.below_800[(b & 0x1f) << 6 | (p[1] & 0x3f)];
    }
    if (b >= 0xe0 && b < 0xf0 && end - p >= 3 && (p[1] & 0xc0) == 0x80 && (p[2] & 0xc0) == 0x80 &&
        (b != 0xe0 || p[1] >= 0xa0) && (b != 0xed || p[1] < 0xa0)) {
        length = 3;
        unsigned ch = (b & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
        return byte_of_bmp(ch, tables);
    }
    length = io::sequence_length(p, end);
    if (length == 0) {
        length = 1;
        return byte_of_invalid(b);
    }
    return byte_of(io::decode_sequence(p, length));
}

// The 64 bytes at in, when they hold only ASCII below DEL and valid 3-byte
// sequences (CJK text), the last perhaps ending in the 2 bytes after them:
// mapped to out, and the end of what was read and of what was written.
// Else false, and nothing done. Which bytes begin a character, and that the
// sequences are whole and valid, is read from masks; then each character is
// looked up without a branch on its kind.
template <class Masks>
inline bool reduce_ascii_and_3(const std::uint8_t*& in, std::uint8_t*& out, const CodePageTables& tables) {
    std::uint64_t from_80 = Masks::from(in, 0x80), from_c0 = Masks::from(in, 0xc0);
    std::uint64_t from_e0 = Masks::from(in, 0xe0), from_f0 = Masks::from(in, 0xf0);
    std::uint64_t from_a0 = Masks::from(in, 0xa0);
    std::uint64_t leads = from_e0 & ~from_f0, continuations = from_80 & ~from_c0;
    std::uint64_t other = (from_c0 & ~from_e0) | from_f0 | Masks::equal_to(in, 0x7f);
    // E0 takes A0..BF second (no overlong form), ED 80..9F (no surrogate).
    std::uint64_t e0 = Masks::equal_to(in, 0xe0), ed = Masks::equal_to(in, 0xed);
    std::uint64_t bad_second = ((e0 << 1) & ~from_a0) | ((ed << 1) & from_a0);
    if ((other | bad_second) != 0 || continuations != ((leads << 1) | (leads << 2))) return false;
    // A sequence begun at 62 or 63 ends beyond the 64 bytes.
    std::size_t beyond = leads >> 63 ? 2 : leads >> 62 ? 1 : 0;
    auto continuation = [](std::uint8_t b) { return (b & 0xc0) == 0x80; };
    if (beyond == 2 && !(continuation(in[64]) && continuation(in[65]) &&
                         (in[63] != 0xe0 || in[64] >= 0xa0) && (in[63] != 0xed || in[64] < 0xa0)))
        return false;
    if (beyond == 1 && !continuation(in[64])) return false;
    for (std::uint64_t starts = ~continuations; starts != 0; starts &= starts - 1) {
        const std::uint8_t* p = in + std::countr_zero(starts);
        unsigned b = p[0];
        unsigned ch = (b & 0x0f) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
        unsigned lead = 0u - (b >> 7);  // all ones before a sequence, else 0
        *out++ = static_cast<std::uint8_t>((byte_of_bmp(ch, tables) & lead) | (b & ~lead));
    }
    in += 64 + beyond;
    return true;
}

// More than 24 of the 64 bits set: by the popcount instruction in the AVX2
// build (every CPU with AVX2 has it), else by sums in the word, without the
// library call that std::popcount is on a plain x86-64.
template <class Masks>
inline bool many_set(std::uint64_t bits) {
#if defined(ZET_MASKS32)
    if constexpr (std::is_same_v<Masks, io::Masks32>) return std::popcount(bits) > 24;
#endif
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return (bits * 0x0101010101010101) >> 56 > 24;
}

// Maps [in, end) and gives the end of what it wrote; one byte per character,
// so out needs as many bytes as the input and 64 more. A chunk of 64 bytes is
// copied whole, and behind each character from 127 on, found through a mask,
// its byte is written and the rest copied again; a chunk mostly of such
// characters (CJK) goes through reduce_ascii_and_3 when it can, else
// character by character.
struct ReduceToCodePage {
    template <class Masks>
    static std::uint8_t* run(const std::uint8_t* in, const std::uint8_t* end, std::uint8_t* out,
                            const CodePageTables* code_page) {
        const CodePageTables& tables = *code_page;
        while (end - in >= 192) {
            std::uint64_t high = Masks::from(in, 127);
            if (many_set<Masks>(high)) {
                if (reduce_ascii_and_3<Masks>(in, out, tables)) continue;
                for (const std::uint8_t* stop = in + 64; in < stop;) {
                    std::size_t length;
                    *out++ = reduce_one(in, end, length, tables);
                    in += length;
                }
                continue;
            }
            std::memcpy(out, in, 64);
            std::size_t done = 0;
            while (high != 0) {
                auto k = static_cast<std::size_t>(std::countr_zero(high));
                out += k - done;
                std::size_t length;
                *out++ = reduce_one(in + k, end, length, tables);
                done = k + length;
                std::memcpy(out, in + done, 64);
                high = done >= 64 ? 0 : high & (~std::uint64_t{0} << done);
            }
            if (done > 64) {  // a sequence across the chunk's end
                in += done;
                continue;
            }
            out += 64 - done;
            in += 64;
        }
        while (in < end) {
            std::size_t length;
            *out++ = reduce_one(in, end, length, tables);
            in += length;
        }
        return out;
    }
};

}  // namespace

void iso_ibm_utf8() {
    const CodePageTables& tables = code_page();
    // A sequence cut by the end of a block waits here for the rest.
    std::uint8_t held[8];
    std::size_t held_count = 0;
    for (;;) {
        auto block = io::input_block();
        if (block.empty()) break;
        block = block.first(std::min(block.size(), io::write_size));
        if (io::spinner_on) io::progress_ticks(io::count_lf(block));
        const std::uint8_t* from = block.data();
        const std::uint8_t* end = from + block.size();
        std::uint8_t* out = io::output_room(block.size() + 64 + sizeof held);
        if (held_count > 0) {
            // One character from the bytes held and the first of this block.
            std::size_t taken = std::min<std::size_t>(block.size(), 4);
            std::memcpy(held + held_count, from, taken);
            std::size_t length = io::sequence_length(held, held + held_count + taken);
            if (length > 0) {
                *out++ = byte_of(io::decode_sequence(held, length));
                from += length - held_count;
                held_count = 0;
            } else if (cut_sequence(held, held + held_count + taken) == held_count + taken) {
                held_count += taken;  // still cut short: a block of a byte or two
                from += taken;
            } else {
                for (std::size_t i = 0; i < held_count; ++i) *out++ = byte_of_invalid(held[i]);
                held_count = 0;
            }
        }
        std::size_t cut = cut_sequence(from, end);
        io::output.pos = io::run_with_widest_masks<ReduceToCodePage>(from, end - cut, out, &tables);
        std::memcpy(held + held_count, end - cut, cut);
        held_count += cut;
        io::consume(block.size());
    }
    for (std::size_t i = 0; i < held_count; ++i) io::put_byte(byte_of_invalid(held[i]));
}

}  // namespace zet::filters
