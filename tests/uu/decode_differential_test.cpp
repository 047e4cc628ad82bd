// decode against a plain form of its rules written here a byte at a time, on
// random uuencode text with every kind of damage a line can take and on lines
// placed across the end of an input block: the fast paths (lines taken in
// place, one range check for clean lines, two groups at once) must write the
// very same bytes, find the same "end" line and tick as often.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/streams.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/line_forms.h"
#include "uu/decode.h"

namespace zet::uu {
namespace {

using namespace std::string_literals;

struct Plain {
    std::string out;
    Ending ending = Ending::no_end_line;
    std::size_t line = 0;
    int ticks = 0;
};

int six_bits(std::uint8_t ch) { return (ch - 32) & 63; }

bool is_group_character(char ch) { return ch >= ' ' && ch <= '`'; }

// The bytes of a data line: each group of four characters gives three bytes,
// of which the first `length` are kept.
std::string decoded_groups(std::string characters, int length) {
    characters.resize(static_cast<std::size_t>((length + 2) / 3 * 4), '`');
    std::string bytes;
    for (std::size_t g = 0; g < characters.size(); g += 4) {
        unsigned bits = 0;
        for (std::size_t k = 0; k < 4; ++k)
            bits = bits << 6 | six_bits(static_cast<std::uint8_t>(characters[g + k]));
        for (int k = 0; k < 3; ++k) bytes += static_cast<char>(bits >> (16 - 8 * k));
    }
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

std::string without_trailing(std::string text, std::string_view bytes) {
    while (!text.empty() && bytes.find(text.back()) != bytes.npos) text.pop_back();
    return text;
}

// "begin" or "begin-base64", a space, octal digits, then a space or nothing:
// 1 for uuencode, 2 for base64, 0 for no begin line.
int begin_kind(std::string_view text) {
    int kind = 0;
    if (text.starts_with("begin-base64 ")) {
        kind = 2;
        text.remove_prefix(13);
    } else if (text.starts_with("begin ")) {
        kind = 1;
        text.remove_prefix(6);
    } else {
        return 0;
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '7') ++digits;
    return digits > 0 && (digits == text.size() || text[digits] == ' ') ? kind : 0;
}

int base64_value(char ch) {
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t at = alphabet.find(ch);
    return at == alphabet.npos ? -1 : static_cast<int>(at);
}

// "end" or any one byte and "end", CRs after it aside.
bool is_end(const std::string& text, const std::string& groups) {
    return without_trailing(text, "\r") == "end" || without_trailing(groups, "\r") == "end";
}

// The rules of decode, one line and one character at a time.
Plain plain_decode(std::string_view input) {
    Plain d;
    int block = 0;  // what the last begin line opened: 1 uuencode, 2 base64
    bool end_allowed = false;
    std::size_t number = 1;
    std::string waiting;  // a short data line kept until the next line shows it is the last
    int waiting_length = 0;
    std::size_t waiting_number = 0;
    std::string group;    // the open base64 group, "=" included
    bool padded = false;
    for (std::size_t at = 0;;) {
        ++d.ticks;
        if (at == input.size()) {
            if (waiting_length != 0) d.out += decoded_groups(waiting, waiting_length);
            d.ending = Ending::no_end_line;
            return d;
        }
        // A line as read_line with limit 80 stores it: up to its LF, or 79 bytes.
        std::size_t size = 0;
        while (at + size < input.size() && size < 79 && input[at + size++] != '\n') {
        }
        std::string content(input.substr(at, size));
        at += size;
        std::size_t this_number = number;
        bool ended = content.ends_with('\n');
        if (ended) {
            ++number;
            content.pop_back();  // a bare LF reads as CR LF
            if (content.ends_with('\r')) content.pop_back();
        }

        if (block == 2) {
            std::string text = without_trailing(content, " \t\r");
            if (text == "====") {
                d.ending = group.empty() ? Ending::end_line : Ending::cut_base64;
                d.line = group.empty() ? 0 : this_number;
                return d;
            }
            for (char ch : text) {
                bool fits = !padded && (base64_value(ch) >= 0 ? group.find('=') == group.npos
                                                              : ch == '=' && group.size() >= 2);
                if (!fits) {
                    d.ending = Ending::bad_base64;
                    d.line = this_number;
                    return d;
                }
                group += ch;
                if (group.size() < 4) continue;
                unsigned bits = 0;
                for (char g : group) bits = bits << 6 | (g == '=' ? 0 : base64_value(g));
                std::size_t bytes = 3 - static_cast<std::size_t>(std::count(group.begin(), group.end(), '='));
                for (std::size_t k = 0; k < bytes; ++k) d.out += static_cast<char>(bits >> (16 - 8 * k));
                padded = bytes < 3;
                group.clear();
            }
            continue;
        }

        char first = content.empty() ? '\r' : content[0];
        std::string groups = content.empty() ? "" : content.substr(1);
        groups = groups.substr(0, groups.find('\0'));
        std::string text = content.empty() ? "" : first + groups;
        if (waiting_length != 0) {
            bool zero_length_line = (first == ' ' || first == '`' || first == '\r') &&
                                    without_trailing(groups, " \r").empty();
            bool last = text.empty() || zero_length_line || is_end(text, groups);
            if (!last) {
                d.ending = Ending::short_line;
                d.line = waiting_number;
                return d;
            }
            d.out += decoded_groups(waiting, waiting_length);
            waiting_length = 0;
        }
        if (end_allowed && is_end(text, groups)) {
            d.ending = Ending::end_line;
            return d;
        }
        if (int kind = begin_kind(text); kind != 0) block = kind;
        auto byte = static_cast<std::uint8_t>(first);
        int length = byte >= 'a' && byte <= 127 ? 0 : six_bits(byte);
        end_allowed = length == 0 || first == '\r';
        if (content.empty() || length == 0 || length > 45) continue;
        if (groups.size() > 63) continue;
        std::string characters = without_trailing(groups, " \r");
        int expected = (length + 2) / 3 * 4;
        if (static_cast<int>(characters.size()) > expected) continue;
        if (!std::all_of(characters.begin(), characters.end(), is_group_character)) continue;
        int missing = expected - static_cast<int>(without_trailing(groups, "\r").size());
        if (missing <= 0) {
            d.out += decoded_groups(characters, length);
        } else if (first < '!' || first > 'M' || !ended) {
            continue;
        } else if (missing <= 2 || (block != 0 && length == 45)) {
            d.out += decoded_groups(characters, length);
        } else if (block != 0) {
            waiting = characters;
            waiting_length = length;
            waiting_number = this_number;
        }
    }
}

// A data line for the bytes, with spaces or backquotes for zero, and CR LF.
std::string data_line(std::mt19937& rng, std::size_t count) {
    bool backquotes = rng() % 2;
    auto character = [&](unsigned value) {
        return value == 0 && backquotes ? '`' : static_cast<char>(' ' + value);
    };
    std::string line(1, character(static_cast<unsigned>(count)));
    for (std::size_t i = 0; i < count; i += 3) {
        unsigned bits = (rng() & 0xffffff);
        for (int k = 3; k >= 0; --k) line += character(bits >> (6 * k) & 63);
    }
    return line + "\r\n";
}

// One line of uuencode text, whole or damaged in one of the ways that the
// tests of decode tell apart.
std::string some_line(std::mt19937& rng) {
    std::size_t count = rng() % 3 ? 45 : 1 + rng() % 45;
    std::string line = data_line(rng, count);
    std::size_t groups_end = line.size() - 2;
    switch (rng() % 22) {
    case 0: line.erase(groups_end - 1 - rng() % 4, 1 + rng() % 4); break;  // trailing bytes lost
    case 1: line.insert(groups_end, std::string(1 + rng() % 5, ' ')); break;
    case 2: line[1 + rng() % (line.size() - 1)] = '\0'; break;
    case 3: line.erase(groups_end, 1); break;  // a bare LF
    case 4: line[1 + rng() % (groups_end - 1)] = static_cast<char>(128 + rng() % 128); break;
    case 5: line[1 + rng() % (groups_end - 1)] = '\t'; break;
    case 6: line[0] = static_cast<char>(line[0] + 128); break;  // a length byte above 127
    case 7: line[0] = static_cast<char>('a' + rng() % 31); break;
    case 8: line.erase(line.size() - 2); break;  // runs on into the next line
    case 9: return rng() % 2 ? "end\r\n" : " end\r\n"s;
    case 10: return rng() % 2 ? "`\r\n" : " \r\n"s;
    case 11: return rng() % 2 ? "\r\n" : "\n"s;
    case 12: return std::vector<std::string>{"end\n", "end", "end\r\r\n", "xend\r\r\n"}[rng() % 4];
    case 13: {  // random bytes of the kinds that matter
        const std::string kinds = " `!M\r\n\0end\xa0\x8d~\t"s;
        std::string junk;
        for (std::size_t i = 0, n = rng() % 90; i < n; ++i) junk += kinds[rng() % kinds.size()];
        return junk + "\r\n";
    }
    case 14: line.erase(1 + rng() % (groups_end - 1), groups_end - 1); break;  // cut short
    case 15: line.insert(groups_end, "\r"); break;                           // CR CR LF
    case 16: return std::string(1, static_cast<char>('!' + rng() % 45)) + "\r\n";
    case 17: return rng() % 2 ? "begin 644 x\r\n" : "begin 6x4\n";
    default: break;  // most lines stay whole
    }
    return line;
}

// The text as it comes through mail and editors: spaces taken off the line
// ends, CR LF turned into LF, or both.
std::string as_sent(std::mt19937& rng, std::string text) {
    bool strip = rng() % 2;
    bool bare_lf = rng() % 2;
    std::string sent;
    for (char ch : text) {
        if (ch == '\n' || ch == '\r') {
            while (strip && sent.ends_with(' ')) sent.pop_back();
            if (ch == '\r' && bare_lf) continue;
        }
        sent += ch;
    }
    return sent;
}

std::string random_text(std::mt19937& rng, std::size_t size) {
    std::string text;
    while (text.size() < size) text += some_line(rng);
    return text;
}

std::string base64_of(std::string_view bytes) {
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bits = bits << 8 | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k) text += k <= n ? alphabet[bits >> (18 - 6 * k) & 63] : '=';
    }
    return text;
}

// A begin-base64 block of random bytes in lines of random length, now and
// then damaged, with or without its "====".
std::string base64_text(std::mt19937& rng) {
    std::string bytes;
    for (std::size_t i = 0, n = rng() % 400; i < n; ++i) bytes += static_cast<char>(rng());
    std::string encoded = base64_of(bytes);
    if (!encoded.empty() && rng() % 5 == 0) encoded.erase(encoded.size() - 1 - rng() % 3);  // cut
    std::string text = "From: x\r\n\r\nbegin-base64 644 x\r\n";
    bool whole_groups = rng() % 2;
    for (std::size_t at = 0; at < encoded.size();) {
        std::size_t size = whole_groups ? 4 * (1 + rng() % 19) : 1 + rng() % 78;
        std::string line = encoded.substr(at, size);
        at += size;
        switch (rng() % 12) {
        case 0: line[rng() % line.size()] = " !-\0\xe9\t"s[rng() % 6]; break;
        case 1: line += " \t"; break;
        case 2: text += "\r\n"; break;
        case 3: line += "=="; break;
        default: break;
        }
        text += line + "\r\n";
    }
    if (rng() % 4) text += "====\r\n";
    return text + "text after it\r\n";
}

std::vector<std::string> make_inputs() {
    std::vector<std::string> all;
    std::mt19937 rng(5);
    const std::size_t block = io::block_size;
    for (int i = 0; i < 4; ++i) all.push_back(random_text(rng, 3 * block + rng() % 1000));
    // Mail: a header, the block with a few damaged lines, the zero-length and
    // end lines, text after them; as sent.
    for (int i = 0; i < 400; ++i) {
        std::string text = "From: someone\r\nSubject: FILE\r\n\r\nbegin 644 name\r\n";
        for (std::size_t k = 0, n = rng() % 12; k < n; ++k)
            text += rng() % 3 ? data_line(rng, rng() % 4 ? 45 : 1 + rng() % 45) : some_line(rng);
        text += data_line(rng, 1 + rng() % 45);
        if (rng() % 4) text += "`\r\nend\r\n-- \r\nTEXT AFTER IT\r\n";
        all.push_back(as_sent(rng, text));
    }
    for (int i = 0; i < 200; ++i) all.push_back(as_sent(rng, base64_text(rng)));
    // A data line, an end line or a damaged line that begins at each of the
    // last 81 bytes of a block and so lies across its end.
    for (std::size_t before_end = 0; before_end <= 80; ++before_end) {
        std::string text = "begin 644 name\r\n";
        while (text.size() + 63 <= block - before_end) text += data_line(rng, 45);
        text += std::string(block - before_end - text.size(), 'x') + "\r\n";
        for (int k = 0; k < 4; ++k) text += some_line(rng);
        text += data_line(rng, 45) + data_line(rng, 7) + "`\r\nend\r\n";
        all.push_back(before_end % 2 ? as_sent(rng, text) : text);
    }
    all.push_back("");
    all.push_back(data_line(rng, 45).substr(0, 40));  // no line end at the end of the input
    return all;
}

TEST(DecodeDifferential, AgreesWithThePlainFormOnDamagedText) {
    testing::for_each_line_form([&] {
        std::map<Ending, int> endings;
        for (const std::string& input : make_inputs()) {
            Plain expected = plain_decode(input);
            Decoded decoded;
            auto got = testing::capture(input, [&] { decoded = decode(); }, true);
            std::string shown = testing::escaped(input.substr(0, 300));
            ASSERT_SAME_BYTES(got.out, expected.out) << shown;
            ASSERT_EQ(decoded.ending, expected.ending) << shown;
            ASSERT_EQ(decoded.line, expected.line) << shown;
            EXPECT_SAME_BYTES(got.diag, testing::ticks(expected.ticks)) << shown;
            ++endings[decoded.ending];
        }
        // The inputs reach every ending, so that each path is compared.
        for (Ending ending : {Ending::end_line, Ending::no_end_line, Ending::short_line,
                              Ending::bad_base64, Ending::cut_base64})
            EXPECT_GT(endings[ending], 0) << static_cast<int>(ending);
    });
}

}  // namespace
}  // namespace zet::uu
