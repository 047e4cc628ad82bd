#include "html/entity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "html/entities.h"
#include "io/streams.h"

namespace zet::html {
namespace {

constexpr bool is_letter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
constexpr bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
constexpr bool is_hex_digit(int ch) {
    return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}
constexpr char lowered(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

// An entity is "&", a name of 1 to 11 bytes, ";". The name is read one byte at
// a time, each byte taken only when it can continue a name:
//
//   start --#--> hash --x/X--> hex_mark --hex--> hex (--hex--> hex)
//     |            \--digit--> decimal (--digit--> decimal)
//     \--letter--> named (--letter or digit--> named)
//
// A ";" after decimal, hex or named ends the entity. Any other byte, the end of
// the input or a twelfth name byte leaves the "&" and the name as plain text;
// the byte that did not fit is scanned as usual.

enum class NameState : std::uint8_t { start, hash, hex_mark, decimal, hex, named, ended, rejected };

constexpr NameState next_state(NameState state, int ch) {
    bool can_end =
        state == NameState::decimal || state == NameState::hex || state == NameState::named;
    if (ch == ';') return can_end ? NameState::ended : NameState::rejected;
    switch (state) {
    case NameState::start:
        if (ch == '#') return NameState::hash;
        return is_letter(ch) ? NameState::named : NameState::rejected;
    case NameState::hash:
        if (ch == 'x' || ch == 'X') return NameState::hex_mark;
        return is_digit(ch) ? NameState::decimal : NameState::rejected;
    case NameState::hex_mark:
    case NameState::hex: return is_hex_digit(ch) ? NameState::hex : NameState::rejected;
    case NameState::decimal: return is_digit(ch) ? NameState::decimal : NameState::rejected;
    case NameState::named:
        return is_letter(ch) || is_digit(ch) ? NameState::named : NameState::rejected;
    case NameState::ended:
    case NameState::rejected: break;
    }
    return NameState::rejected;
}

// next_state as a table: one load per name byte, no branch but the loop's.
constexpr auto name_steps = [] {
    std::array<std::array<NameState, 256>, 6> steps{};
    for (int state = 0; state < 6; ++state)
        for (int ch = 0; ch < 256; ++ch) steps[state][ch] = next_state(NameState(state), ch);
    return steps;
}();

constexpr std::size_t entity_name_limit = 11;

// The value of the digits, or 256 for any value above 255.
int numeric_value(std::string_view digits, int base) {
    int value = 0;
    for (char ch : digits) {
        int digit = is_digit(ch) ? ch - '0' : lowered(ch) - 'a' + 10;
        value = std::min(value * base + digit, 256);
    }
    return value;
}

// The entries of entity_names chained by their lowercased first letter, in
// table order, so that a name is compared with a few entries, not all 96.
struct NameChains {
    std::array<std::int8_t, 26> first{};  // per letter a-z; -1: none
    std::array<std::int8_t, 96> next{};
};

constexpr NameChains chain_names() {
    NameChains chains;
    chains.first.fill(-1);
    for (int i = static_cast<int>(entity_names.size()) - 1; i >= 0; --i) {
        int letter = lowered(entity_names[i][0]) - 'a';
        chains.next[i] = chains.first[letter];
        chains.first[letter] = static_cast<std::int8_t>(i);
    }
    return chains;
}

constexpr NameChains name_chains = chain_names();

// Equal texts of equal size; a loop, as memcmp is a call for a few bytes.
bool same_bytes(std::string_view entry, std::string_view name) {
    for (std::size_t i = 0; i < entry.size(); ++i)
        if (entry[i] != name[i]) return false;
    return true;
}

// The code of the entry equal to the name, or else of the first entry equal
// to the lowercased name (&EACUTE; is 233, &Eacute; 201); -1 for none.
int named_code(std::string_view name, std::string_view lower) {
    int fallback = -1;
    for (int i = name_chains.first[lower[0] - 'a']; i >= 0; i = name_chains.next[i]) {
        std::string_view entry = entity_names[i];
        if (entry.size() != name.size()) continue;
        if (same_bytes(entry, name)) return first_entity_code + i;
        if (fallback < 0 && same_bytes(entry, lower)) fallback = first_entity_code + i;
    }
    return fallback;
}

// The byte a well-formed entity stands for, or -1 when it stands for nothing.
// "&amp;" and "&quot;" are kept so that what txt_html writes comes back.
int entity_byte(std::string_view name, NameState state) {
    if (state == NameState::decimal || state == NameState::hex) {
        int value = state == NameState::decimal ? numeric_value(name.substr(1), 10)
                                                : numeric_value(name.substr(2), 16);
        return value >= 1 && value <= 255 ? value : -1;
    }
    char small[entity_name_limit];
    for (std::size_t i = 0; i < name.size(); ++i) small[i] = lowered(name[i]);
    std::string_view lower(small, name.size());
    if (lower == "lt") return '<';
    if (lower == "gt") return '>';
    if (lower == "amp") return '&';
    if (lower == "quot") return '"';
    return named_code(name, lower);
}

}  // namespace

// The name is read from the input block in place, a byte at a time.
std::optional<EntityDecoded> decode_entity(std::span<const std::uint8_t> bytes,
                                           std::uint8_t* out) {
    NameState state = NameState::start;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        NameState next = name_steps[static_cast<std::size_t>(state)][bytes[length]];
        const char* name = reinterpret_cast<const char*>(bytes.data());
        if (next == NameState::ended) {
            int byte = entity_byte(std::string_view(name, length), state);
            if (byte < 0) return EntityDecoded{length + 1, 0};
            *out = static_cast<std::uint8_t>(byte);
            return EntityDecoded{length + 1, 1};
        }
        if (next == NameState::rejected || length == entity_name_limit) {
            *out = '&';
            std::memcpy(out + 1, name, length);
            return EntityDecoded{length, length + 1};
        }
        state = next;
    }
    return std::nullopt;
}

void decode_entity() {
    char name[entity_name_limit];
    std::size_t length = 0;
    NameState state = NameState::start;
    auto block = io::input_block();
    std::size_t at = 0;  // bytes of this block taken into the name
    for (;;) {
        if (at == block.size()) {
            io::consume(at);
            at = 0;
            block = io::input_block();
        }
        NameState next = block.empty() ? NameState::rejected
                                       : name_steps[static_cast<std::size_t>(state)][block[at]];
        if (next == NameState::ended) {
            io::consume(at + 1);
            int byte = entity_byte(std::string_view(name, length), state);
            if (byte >= 0) io::put_byte(static_cast<std::uint8_t>(byte));
            return;
        }
        if (next == NameState::rejected || length == entity_name_limit) {
            io::consume(at);
            io::put_byte('&');
            io::put_bytes(reinterpret_cast<const std::uint8_t*>(name), length);
            return;
        }
        name[length++] = static_cast<char>(block[at++]);
        state = next;
    }
}

}  // namespace zet::html
