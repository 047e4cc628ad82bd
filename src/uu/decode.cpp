#include "uu/decode.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"

namespace zet::uu {
namespace {

constexpr std::size_t line_limit = 80;  // lines of at most 79 bytes, LF included
constexpr int longest_line = 45;        // bytes of one data line

// (ch - 32) mod 64, for any byte: space and backquote give 0, CR 45, LF 42.
constexpr int value_of(std::uint8_t ch) { return (ch - 32) & 63; }

// "a" to DEL give 0; every other byte, 128 to 255 too, reads like a group character.
constexpr int length_value(std::uint8_t first) {
    return first >= 'a' && first <= 127 ? 0 : value_of(first);
}

constexpr bool is_trailing_blank(std::uint8_t ch) { return ch == ' ' || ch == '\n' || ch == '\r'; }

std::size_t offset_of(std::span<const std::uint8_t> bytes, std::uint8_t ch) {
    if (bytes.empty()) return 0;  // an empty span may have no address for memchr
    const void* hit = std::memchr(bytes.data(), ch, bytes.size());
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data())
               : bytes.size();
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The next line exactly as read_line with limit 80 stores it: up to its LF, or
// 79 bytes of a longer line. It is taken in place when it lies whole in the
// input block (saves a copy per line), else read into buffer. Empty at the end.
std::span<const std::uint8_t> next_line(std::uint8_t* buffer) {
    auto block = io::input_block();
    std::size_t most = std::min(block.size(), line_limit - 1);
    std::size_t to_lf = offset_of(block.first(most), '\n');
    if (to_lf < most || most == line_limit - 1) {
        std::size_t size = std::min(to_lf + 1, most);
        io::consume(size);
        return block.first(size);
    }
    return {buffer, io::read_line(buffer, line_limit)};
}

// The size tests, in their order: 4 <= L <= 65, T <= E and E <= L, for the
// body length L, the group characters E that length calls for, and the body
// length T less its last byte and the spaces, CRs and LFs before that byte.
// E <= L keeps every group character that is read inside the body.
bool has_plausible_size(std::span<const std::uint8_t> body, int length) {
    int body_length = static_cast<int>(body.size());
    int expected = (length + 2) / 3 * 4;
    int trimmed = body_length - 1;
    while (trimmed > 0 && is_trailing_blank(body[trimmed - 1])) --trimmed;
    if (body_length < 4 || body_length > 65) return false;
    if (trimmed > expected) return false;
    return body_length >= expected;
}

// Every byte lies between space and backquote: 0 to 64 above space, taken
// unsigned. Sixteen at a time, the last sixteen overlapping the ones before:
// the 60 characters of a full line in four compares (the compiler's own vector
// loop left 12 of them to a byte loop). Shorter lines by a loop without an
// early exit, which the compiler vectorises.
bool all_group_characters(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t farthest = '`' - ' ';
    if (bytes.size() >= 16) {
        const io::Bytes16 space = io::splat(' ');
        io::Bytes16 beyond = io::zeros();
        auto add = [&](std::size_t at) {
            beyond = beyond | io::at_least(io::load16(bytes.data() + at) - space, farthest + 1);
        };
        for (std::size_t at = 0; at + 16 < bytes.size(); at += 16) add(at);
        add(bytes.size() - 16);
        return io::bits_of(beyond) == 0;
    }
    std::uint8_t most = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        most = std::max(most, static_cast<std::uint8_t>(bytes[i] - ' '));
    return most <= farthest;
}

// decode_group for two groups at once: the eight characters are one 64-bit
// number, character k in byte k, and each step works on all lanes. Measured
// alone, a full line takes 16 ns instead of 26 ns.
std::uint8_t* decode_two_groups(const std::uint8_t* groups, std::uint8_t* out) {
    std::uint64_t chars = io::load_word(groups);
    // (ch - 32) mod 64 is (ch XOR 32) mod 64: modulo 64, taking 32 away flips bit 5 alone.
    std::uint64_t values = (chars ^ 0x2020202020202020) & 0x3f3f3f3f3f3f3f3f;
    // 16-bit lanes: first value << 6 | second value, 12 bits.
    std::uint64_t halves = (values & 0x003f003f003f003f) << 6 | (values >> 8 & 0x003f003f003f003f);
    // 32-bit lanes: the 24 bits of each group.
    std::uint64_t bits = (halves & 0x00000fff00000fff) << 12 | (halves >> 16 & 0x00000fff00000fff);
    // The six bytes, the first in the top byte, stored with one 8-byte write
    // (two bytes of room beyond them): decode at 1.4x of cat instead of 1.6x.
    std::uint64_t six = ((bits & 0xffffff) << 24 | bits >> 32) << 16;
    if constexpr (std::endian::native == std::endian::little) six = __builtin_bswap64(six);
    std::memcpy(out, &six, 8);
    return out + 6;
}

// The size of the usual data line at the start of bytes: a length character
// of 1 to 45, the group characters it calls for, all from space to backquote,
// and CR LF; 0 when the bytes there are no such line. Such a line is the one
// that read_line would give (no LF comes before its end), passes every test
// and is not the end line. Taking its size from the length character instead
// of searching for its LF: decode through a pipe at 1.2x of cat instead of 1.6x
// (bench/run.sh --only decode).
std::size_t data_line_size(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes[0] == '\n') return 0;
    int length = length_value(bytes[0]);
    if (length == 0 || length > longest_line) return 0;
    auto size = static_cast<std::size_t>(1 + (length + 2) / 3 * 4 + 2);
    if (bytes.size() < size || bytes[size - 2] != '\r' || bytes[size - 1] != '\n') return 0;
    return all_group_characters(bytes.subspan(1, size - 3)) ? size : 0;
}

void put_decoded(const std::uint8_t* group, int length) {
    std::uint8_t* out = io::output_room(longest_line + 2);  // decode_two_groups writes 8 bytes
    for (; length >= 6; group += 8, length -= 6) out = decode_two_groups(group, out);
    for (; length > 0; group += 4, length -= 3) out = decode_group(group, length, out);
    io::output.pos = out;
}

}  // namespace

std::uint8_t* decode_group(const std::uint8_t* group, int count, std::uint8_t* out) {
    unsigned bits = value_of(group[0]) << 18 | value_of(group[1]) << 12 |
                    value_of(group[2]) << 6 | value_of(group[3]);
    out[0] = static_cast<std::uint8_t>(bits >> 16);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
    out[2] = static_cast<std::uint8_t>(bits);
    return out + std::min(count, 3);
}

bool has_bad_char(std::span<const std::uint8_t> body) {
    return !all_group_characters(body.first(offset_of(body, '\r')));
}

// Each line is taken as text up to its first NUL; its first byte gives the
// length. The "end" line counts only right after a line of length 0 or one
// starting with CR, so the first line of the input is never taken for it.
// Lines ending in a bare LF meet the LF in has_bad_char and are skipped: only
// CR LF text decodes. Each decoded line goes to the output in one piece.
bool decode() {
    std::uint8_t buffer[line_limit];
    bool end_allowed = false;
    for (;;) {
        io::progress_ticks(1);
        auto block = io::input_block();
        if (std::size_t size = data_line_size(block); size != 0) {
            put_decoded(block.data() + 1, length_value(block[0]));
            end_allowed = block[0] == '\r';  // CR reads as the length 45
            io::consume(size);
            continue;
        }
        auto line = next_line(buffer);
        if (line.empty()) return true;
        // The usual line, group characters and CR LF, holds no NUL and passes
        // has_bad_char: one range check stands for the searches of NUL and CR.
        auto rest = line.subspan(1);
        bool clean = rest.size() >= 2 && rest[rest.size() - 2] == '\r' && rest.back() == '\n' &&
                     all_group_characters(rest.first(rest.size() - 2));
        auto body = clean ? rest : rest.first(offset_of(rest, 0));
        int length = length_value(line[0]);

        if (end_allowed && (as_text(line.first(1 + body.size())) == "end\r\n" ||
                            as_text(body) == "end\r\n"))
            return false;
        end_allowed = length == 0 || line[0] == '\r';

        if (length > longest_line) length = 0;
        if (length != 0 && !has_plausible_size(body, length)) length = 0;
        if (length != 0 && !clean && has_bad_char(body)) length = 0;
        if (length != 0) put_decoded(body.data(), length);
    }
}

}  // namespace zet::uu
