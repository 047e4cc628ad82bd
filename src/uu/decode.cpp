#include "uu/decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "io/byte_masks.h"
#include "io/progress.h"
#include "io/read_line.h"
#include "io/streams.h"
#include "run/report.h"
#include "uu/full_lines.h"

namespace zet::uu {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t line_limit = 80;  // lines of at most 79 bytes, LF included
constexpr int longest_line = 45;        // bytes of one data line
constexpr int most_characters = 63;     // after the length: 60 and three spaces more
constexpr int most_filled = 2;          // characters filled in outside a block, too

// (ch - 32) mod 64, for any byte: space and backquote give 0, CR 45, LF 42.
constexpr int value_of(std::uint8_t ch) { return (ch - 32) & 63; }

// "a" to DEL give 0; every other byte, 128 to 255 too, reads like a group character.
constexpr int length_value(std::uint8_t first) {
    return first >= 'a' && first <= 127 ? 0 : value_of(first);
}

constexpr int group_characters(int length) { return (length + 2) / 3 * 4; }

// A length character that an encoder writes, "!" (1) to "M" (45).
constexpr bool is_length_character(std::uint8_t ch) { return ch >= '!' && ch <= 'M'; }

std::size_t offset_of(Bytes bytes, std::uint8_t ch) {
    if (bytes.empty()) return 0;  // an empty span may have no address for memchr
    const void* hit = std::memchr(bytes.data(), ch, bytes.size());
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data())
               : bytes.size();
}

std::string_view as_text(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// bytes without the trailing run of the given bytes.
Bytes without_trailing(Bytes bytes, std::string_view trailing) {
    std::size_t size = bytes.size();
    while (size > 0 && trailing.find(static_cast<char>(bytes[size - 1])) != trailing.npos) --size;
    return bytes.first(size);
}

// The next line exactly as read_line with limit 80 stores it: up to its LF, or
// 79 bytes of a longer line. It is taken in place when it lies whole in the
// input block (saves a copy per line), else read into buffer. Empty at the end.
Bytes next_line(std::uint8_t* buffer) {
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

// Every byte lies between space and backquote: 0 to 64 above space, taken
// unsigned. Sixteen at a time, the last sixteen overlapping the ones before:
// the 60 characters of a full line in four compares (the compiler's own vector
// loop left 12 of them to a byte loop). Shorter lines by a loop without an
// early exit, which the compiler vectorises.
bool all_group_characters(Bytes bytes) {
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

// The size of the usual data line at the start of bytes: a length character
// of 1 to 45, the group characters it calls for, all from space to backquote,
// and CR LF or a bare LF; 0 when the bytes there are no such line. Such a line
// is the one that read_line would give, passes every test and is neither the
// end line nor a begin line. Its size comes from the length character instead
// of a search for its LF, which takes longer (docs/benchmarks.md).
std::size_t data_line_size(Bytes bytes) {
    if (bytes.empty() || bytes[0] == '\n') return 0;
    int length = length_value(bytes[0]);
    if (length == 0 || length > longest_line) return 0;
    auto groups = static_cast<std::size_t>(group_characters(length));
    if (bytes.size() < groups + 2) return 0;
    std::size_t size = 0;
    if (bytes[groups + 1] == '\n') {
        size = groups + 2;
    } else if (bytes[groups + 1] == '\r' && bytes.size() > groups + 2 && bytes[groups + 2] == '\n') {
        size = groups + 3;
    } else {
        return 0;
    }
    return all_group_characters(bytes.subspan(1, groups)) ? size : 0;
}

// The full data lines ("M", 60 group characters, CR LF or a bare LF) that lie
// whole at the start of bytes, decoded as they come: the bulk of any text.
// Stops at the first other line, which the rules take on.
struct FullLines {
    struct Done {
        std::size_t size = 0;  // bytes taken
        std::size_t lines = 0;
    };
    static constexpr std::size_t room = full_bytes + 4;  // a form writes up to 4 bytes beyond

    template <class Kernel>
    static Done run(Bytes bytes) {
        Done done;
        const std::uint8_t* line = bytes.data();
        std::size_t left = bytes.size();
        std::uint8_t* out = io::output.pos;
        constexpr std::size_t lf_at = 1 + full_characters;
        while (left > lf_at && line[0] == character(full_bytes)) {
            std::size_t size = lf_at + 1;
            if (line[lf_at] != '\n') {
                if (line[lf_at] != '\r' || left == lf_at + 1 || line[lf_at + 1] != '\n') break;
                size = lf_at + 2;
            }
            if (io::output.limit - out < static_cast<std::ptrdiff_t>(room)) {
                io::output.pos = out;
                io::flush_output();
                out = io::output.pos;
            }
            if (!Kernel::decode_line(line + 1, out)) break;
            out += full_bytes;
            line += size;
            left -= size;
            done.size += size;
            ++done.lines;
        }
        io::output.pos = out;
        return done;
    }
};

// Writes the bytes of a data line from its group characters, at least as many
// as the length calls for.
void put_decoded(const std::uint8_t* group, int length) {
    std::uint8_t* out = io::output_room(longest_line + 2);  // decode_two_groups writes 8 bytes
    for (; length >= 6; group += 8, length -= 6, out += 6) words::Kernel::decode_two_groups(group, out);
    for (; length > 0; group += 4, length -= 3) out = decode_group(group, length, out);
    io::output.pos = out;
}

// The characters of a data line with backquotes (zero) for those that are
// missing at its end or stand there as CRs.
void put_filled(Bytes characters, int length) {
    std::array<std::uint8_t, most_characters + 1> filled;
    filled.fill('`');
    std::copy(characters.begin(), characters.end(), filled.begin());
    put_decoded(filled.data(), length);
}

// What the last begin line opened.
enum class Block { none, uu, base64 };

// "begin" (or "begin-base64"), a space, octal digits, then a space or nothing.
Block block_begun_by(std::string_view text) {
    Block block = Block::none;
    if (text.starts_with("begin-base64 ")) {
        block = Block::base64;
        text.remove_prefix(13);
    } else if (text.starts_with("begin ")) {
        block = Block::uu;
        text.remove_prefix(6);
    } else {
        return Block::none;
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '7') ++digits;
    bool mode_ends = digits == text.size() || text[digits] == ' ';
    return digits > 0 && mode_ends ? block : Block::none;
}

// A line of the input without its line end (CR LF, or a bare LF read as one).
// text: up to a NUL; first: its length character, CR for an empty line;
// groups: the rest of text.
struct Line {
    Bytes content;
    Bytes text;
    std::uint8_t first = '\r';
    Bytes groups;
    bool ended = false;  // by a LF: not the cut-off last line, nor a piece of a long one
};

Line line_of(Bytes raw) {
    Line line;
    line.content = raw;
    line.ended = !raw.empty() && raw.back() == '\n';
    if (line.ended) {
        line.content = raw.first(raw.size() - 1);
        if (!line.content.empty() && line.content.back() == '\r')
            line.content = line.content.first(line.content.size() - 1);
    }
    if (line.content.empty()) return line;
    line.text = line.content.first(1 + offset_of(line.content.subspan(1), 0));
    line.first = line.text[0];
    line.groups = line.text.subspan(1);
    return line;
}

// "end", or any one byte and "end"; CRs after it are left over from a CR LF
// that became CR CR LF.
bool is_end_line(const Line& line) {
    return as_text(without_trailing(line.text, "\r")) == "end" ||
           as_text(without_trailing(line.groups, "\r")) == "end";
}

// The zero-length line (a space or a backquote; empty once its space is taken
// off) or the end line: what may follow the last data line of a block.
bool ends_data(const Line& line) {
    if (line.text.empty() || is_end_line(line)) return true;
    if (line.first != ' ' && line.first != '`' && line.first != '\r') return false;
    return without_trailing(line.groups, " \r").empty();
}

// Base64 values of the RFC 4648 alphabet; '=' pads, every other byte is none.
constexpr int no_base64 = -1;
constexpr int base64_pad = -2;
constexpr auto base64_values = [] {
    std::array<int, 256> table{};
    table.fill(no_base64);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<int>(i);
    table['='] = base64_pad;
    return table;
}();

// A run of decode: the block the last begin line opened, the "end" rule, the
// line count for the messages, a short data line that waits for the next
// line to show it is the last, and the open group of a base64 block.
struct Decoder {
    Block block = Block::none;
    bool end_allowed = false;
    std::size_t lines_ended = 0;  // lines read up to their LF

    std::array<std::uint8_t, most_characters> held{};
    std::size_t held_size = 0;
    int held_length = 0;  // 0: no line waits
    std::size_t held_line = 0;

    unsigned bits = 0;  // the values of the open base64 group
    int values = 0;     // how many, 0 to 3
    bool pad_missing = false;  // the second "=" of "==" is still to come
    bool padded = false;       // the padding ended the data

    std::size_t line_number() const { return lines_ended + 1; }

    // A stop of the run, or nothing to keep going.
    using Step = std::optional<Decoded>;

    Step uu_line(const Line& line);
    Step base64_line(const Line& line);
};

// The rules of a uuencode line, in this order: a short line that waits is
// written when this line ends the data, else the run stops; the end line; a
// begin line opens a block; then the line is decoded, filled in, made to wait
// or skipped.
Decoder::Step Decoder::uu_line(const Line& line) {
    if (held_length != 0) {
        if (!ends_data(line)) return Decoded{Ending::short_line, held_line};
        put_filled(Bytes(held.data(), held_size), held_length);
        held_length = 0;
    }
    if (end_allowed && is_end_line(line)) return Decoded{Ending::end_line, 0};
    if (Block begun = block_begun_by(as_text(line.text)); begun != Block::none) block = begun;
    int length = length_value(line.first);
    end_allowed = length == 0 || line.first == '\r';
    if (line.text.empty() || length == 0 || length > longest_line) return {};

    // The characters: no more than the length calls for before the trailing
    // spaces and CRs, and every one from space to backquote.
    int expected = group_characters(length);
    Bytes present = without_trailing(line.groups, "\r");
    Bytes characters = without_trailing(present, " \r");
    if (std::ssize(line.groups) > most_characters || std::ssize(characters) > expected ||
        !all_group_characters(characters))
        return {};
    int missing = expected - static_cast<int>(present.size());
    if (missing <= 0 && std::ssize(characters) == expected) {
        put_decoded(characters.data(), length);
        return {};
    }
    // Characters at the end that a mailer or an editor took off as spaces are
    // zero. Past two, only inside a block: a full line, or the last data line
    // of the block, which the next line shows. A line cut off without its line
    // end lost more than spaces.
    if (missing > 0 && (!is_length_character(line.first) || !line.ended)) return {};
    if (missing <= most_filled || (block != Block::none && length == longest_line)) {
        put_filled(characters, length);
    } else if (block != Block::none) {
        std::copy(characters.begin(), characters.end(), held.begin());
        held_size = characters.size();
        held_length = length;
        held_line = line_number();
    }
    return {};
}

// A line of a begin-base64 block: "====" ends it; blank lines are nothing;
// every other line is RFC 4648 base64, trailing blanks aside (a NUL is no
// base64), that goes on from the line before it up to the padding.
Decoder::Step Decoder::base64_line(const Line& line) {
    std::string_view text = as_text(line.content);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text == "====") {
        if (values != 0) return Decoded{Ending::cut_base64, line_number()};
        return Decoded{Ending::end_line, 0};
    }
    std::uint8_t* out = io::output_room(line_limit);
    // Whole groups of four alphabet characters, the bulk of a line, at once;
    // the rest, padding and faults one character at a time.
    std::size_t done = 0;
    if (values == 0 && !padded && !pad_missing) {
        for (; done + 4 <= text.size(); done += 4) {
            auto value = [&](std::size_t k) {
                return base64_values[static_cast<std::uint8_t>(text[done + k])];
            };
            int v0 = value(0), v1 = value(1), v2 = value(2), v3 = value(3);
            if ((v0 | v1 | v2 | v3) < 0) break;
            unsigned group = static_cast<unsigned>(v0 << 18 | v1 << 12 | v2 << 6 | v3);
            out[0] = static_cast<std::uint8_t>(group >> 16);
            out[1] = static_cast<std::uint8_t>(group >> 8);
            out[2] = static_cast<std::uint8_t>(group);
            out += 3;
        }
    }
    for (char ch : text.substr(done)) {
        int value = base64_values[static_cast<std::uint8_t>(ch)];
        if (value == base64_pad && pad_missing) {  // "==" after two values: one byte
            *out++ = static_cast<std::uint8_t>(bits >> 4);
            pad_missing = false;
            padded = true;
            values = 0;
        } else if (value == base64_pad && !padded && values == 2) {
            pad_missing = true;
        } else if (value == base64_pad && !padded && values == 3) {  // "=": two bytes
            *out++ = static_cast<std::uint8_t>(bits >> 10);
            *out++ = static_cast<std::uint8_t>(bits >> 2);
            padded = true;
            values = 0;
        } else if (value < 0 || padded || pad_missing) {
            io::output.pos = out;
            return Decoded{Ending::bad_base64, line_number()};
        } else {
            bits = (bits << 6 | static_cast<unsigned>(value)) & 0xffffff;
            if (++values == 4) {
                *out++ = static_cast<std::uint8_t>(bits >> 16);
                *out++ = static_cast<std::uint8_t>(bits >> 8);
                *out++ = static_cast<std::uint8_t>(bits);
                values = 0;
            }
        }
    }
    io::output.pos = out;
    return {};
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

std::string_view reason_of(Ending ending) {
    switch (ending) {
    case Ending::short_line: return "too short, and not the last data line";
    case Ending::bad_base64: return "not base64";
    case Ending::cut_base64: return "base64 ends inside a group of four";
    case Ending::end_line:
    case Ending::no_end_line: break;
    }
    return "";
}

// The usual data line, whole with CR LF or a bare LF, is decoded where it lies
// in the input block; every other line goes through the rules one by one. The
// "end" line counts only right after a line of length 0 (or an empty one), so
// the first line of the input is never taken for it.
Decoded decode() {
    std::uint8_t buffer[line_limit];
    Decoder decoder;
    for (;;) {
        auto block = io::input_block();
        if (decoder.block != Block::base64 && decoder.held_length == 0) {
            auto full = run_with_chosen_form<FullLines>(block);
            if (full.lines != 0) {
                io::progress_ticks(static_cast<long>(full.lines));
                decoder.end_allowed = false;
                decoder.lines_ended += full.lines;
                io::consume(full.size);
                continue;
            }
        }
        io::progress_ticks(1);
        if (decoder.block != Block::base64 && decoder.held_length == 0) {
            if (std::size_t size = data_line_size(block); size != 0) {
                put_decoded(block.data() + 1, length_value(block[0]));
                decoder.end_allowed = block[0] == '\r';  // CR reads as the length 45
                ++decoder.lines_ended;
                io::consume(size);
                continue;
            }
        }
        Bytes raw = next_line(buffer);
        if (raw.empty()) {
            // A truncated file: what its last data line holds is still written.
            if (decoder.held_length != 0)
                put_filled(Bytes(decoder.held.data(), decoder.held_size), decoder.held_length);
            return {Ending::no_end_line, 0};
        }
        Line line = line_of(raw);
        auto step = decoder.block == Block::base64 ? decoder.base64_line(line)
                                                   : decoder.uu_line(line);
        if (step) return *step;
        if (raw.back() == '\n') ++decoder.lines_ended;
    }
}

void decode_or_fail() {
    Decoded decoded = decode();
    if (decoded.ending == Ending::end_line) return;
    io::flush_output();
    if (decoded.ending == Ending::no_end_line) fail_missing_end();
    fail_undecodable_line(decoded.line, reason_of(decoded.ending));
}

}  // namespace zet::uu
