#include "html/entity.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "html/entity_tables.h"
#include "html/windows_1252.h"
#include "io/ascii.h"
#include "io/byte_masks.h"
#include "io/streams.h"

namespace zet::html {
namespace {

using io::is_digit;
using io::is_letter;
using io::lowered;

constexpr bool is_hex_digit(int ch) {
    return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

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

// What an entity writes: one byte, the text of a character beyond 255, or
// nothing (size 0). Four bytes are always stored.
struct EntityText {
    std::array<std::uint8_t, 4> bytes{};
    std::uint8_t size = 0;
};

constexpr EntityText text_of_byte(int byte) {
    EntityText text;
    text.bytes[text.size++] = static_cast<std::uint8_t>(byte);
    return text;
}

constexpr EntityText text_of(std::string_view shown) {
    if (shown.empty() || shown.size() > 4) throw "a text of 1 to 4 bytes";
    EntityText text;
    for (char ch : shown) text.bytes[text.size++] = static_cast<std::uint8_t>(ch);
    return text;
}

// The largest number told apart: any above it stands for nothing.
constexpr int highest_code = 0x10ffff;

// The value of the digits, or highest_code + 1 for any value above it.
int numeric_value(std::string_view digits, int base) {
    int value = 0;
    for (char ch : digits) {
        int digit = is_digit(ch) ? ch - '0' : lowered(ch) - 'a' + 10;
        value = std::min(value * base + digit, highest_code + 1);
    }
    return value;
}

// The codes of text_entities in a hash table with a quarter of its slots
// used: most numbers beyond 255 on real pages (Cyrillic letters, say) stand
// for nothing and meet an empty slot at once, where a walk of the table is slow
// (docs/benchmarks.md).
struct CodeText {
    int code = 0;  // 0: an empty slot
    EntityText text;
};

constexpr std::size_t code_slot_bits = 7;

constexpr std::size_t code_slot(int code) {
    return static_cast<std::size_t>((static_cast<std::uint32_t>(code) * 0x9E3779B1u) >>
                                    (32 - code_slot_bits));
}

constexpr auto code_texts = [] {
    std::array<CodeText, std::size_t{1} << code_slot_bits> slots{};
    for (const TextEntity& entity : text_entities) {
        std::size_t at = code_slot(entity.code);
        while (slots[at].code != 0) {
            if (slots[at].code == entity.code) throw "two entries with one code";
            at = (at + 1) % slots.size();
        }
        slots[at] = {entity.code, text_of(entity.text)};
    }
    return slots;
}();

// A number: 1 to 255 the byte, a code of text_entities its text, else
// nothing. 128 to 159 are read as windows-1252, as browsers read them.
EntityText text_of_number(int value) {
    if (value >= 0x80 && value < 0xa0)
        value = static_cast<int>(windows_1252(static_cast<std::uint8_t>(value)));
    if (value >= 1 && value <= 255) return text_of_byte(value);
    for (std::size_t at = code_slot(value); code_texts[at].code != 0;
         at = (at + 1) % code_texts.size())
        if (code_texts[at].code == value) return code_texts[at].text;
    return {};
}

// Names of up to 8 bytes as numbers, byte i in bits 8i to 8i + 7: longer
// names stand for nothing. Named entities are looked up by the number of the
// lowercased name in a hash table, not by a walk of the entries of the name's
// first letter (docs/benchmarks.md).
using NameKey = std::uint64_t;
constexpr std::size_t key_bytes = sizeof(NameKey);

constexpr NameKey key_of(std::string_view name, bool lower) {
    NameKey key = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        key |= NameKey{static_cast<std::uint8_t>(lower ? lowered(name[i]) : name[i])} << (8 * i);
    return key;
}

// One lowercased name: the text of the entry spelled so (or of lt, gt, amp,
// quot, apos), and the one entry spelled with capitals that lowercases to it.
struct NamedEntity {
    NameKey key = 0;  // 0: an empty slot
    EntityText text;
    NameKey capitals = 0;
    EntityText capitals_text;
};

constexpr std::size_t slot_bits = 8;

constexpr std::size_t slot_of(NameKey key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits));
}

// The Latin-1 names are matched before those of text_entities; no name of
// one table lowercases like a name of the other, so one lookup serves both.
constexpr bool tables_apart() {
    for (std::string_view latin1 : entity_names)
        for (const TextEntity& entity : text_entities)
            if (key_of(latin1, true) == key_of(entity.name, true)) return false;
    return true;
}
static_assert(tables_apart());

constexpr auto named_entities = [] {
    std::array<NamedEntity, std::size_t{1} << slot_bits> slots{};
    auto add = [&](std::string_view name, EntityText text) {
        if (name.size() > key_bytes) throw "a name longer than a key";
        NameKey key = key_of(name, true);
        std::size_t at = slot_of(key);
        while (slots[at].key != 0 && slots[at].key != key) at = (at + 1) % slots.size();
        slots[at].key = key;
        if (key_of(name, false) == key) {
            if (slots[at].text.size != 0) throw "two names alike";
            slots[at].text = text;
        } else {
            if (slots[at].capitals != 0) throw "two entries with capitals lowercase alike";
            slots[at].capitals = key_of(name, false);
            slots[at].capitals_text = text;
        }
    };
    // "&amp;", "&quot;" and "&apos;" are kept so that what txt_html writes,
    // and what pages write for an apostrophe, comes back.
    add("lt", text_of_byte('<'));
    add("gt", text_of_byte('>'));
    add("amp", text_of_byte('&'));
    add("quot", text_of_byte('"'));
    add("apos", text_of_byte('\''));
    for (std::size_t i = 0; i < entity_names.size(); ++i)
        add(entity_names[i], text_of_byte(first_entity_code + static_cast<int>(i)));
    for (const OldEntityName& old : old_entity_names) add(old.name, text_of_byte(old.code));
    for (const TextEntity& entity : text_entities) add(entity.name, text_of(entity.text));
    return slots;
}();

// What a well-formed named entity writes: lt, gt, amp, quot and apos in any
// case, then the entry spelled exactly as the name (&Eacute; is 201), then the
// entry spelled as the lowercased name (&EACUTE; is 233).
const EntityText& named_text(NameKey spelled, NameKey key) {
    static constexpr EntityText nothing{};
    std::size_t at = slot_of(key);
    while (named_entities[at].key != key) {
        if (named_entities[at].key == 0) return nothing;
        at = (at + 1) % named_entities.size();
    }
    const NamedEntity& entity = named_entities[at];
    bool capitals = entity.capitals != 0 && spelled == entity.capitals;
    return capitals ? entity.capitals_text : entity.text;
}

EntityText entity_text(std::string_view name, NameState state) {
    if (state == NameState::named) {
        if (name.size() > key_bytes) return {};
        return named_text(key_of(name, false), key_of(name, true));
    }
    return text_of_number(state == NameState::decimal ? numeric_value(name.substr(1), 10)
                                                      : numeric_value(name.substr(2), 16));
}

// Letters and digits from the first of the 16 bytes on: how many, up to 16.
// In one step for the 16, not a loop step per byte (docs/benchmarks.md).
std::size_t letters_and_digits(const std::uint8_t* bytes) {
    io::Bytes16 x = io::load16(bytes);
    io::Bytes16 small = x | io::splat(0x20);
    unsigned found = io::bits_of(io::within(x, '0', '9') | io::within(small, 'a', 'z'));
    return static_cast<std::size_t>(std::countr_one(found));
}

// The keys of a name of 1 to 8 letters and digits, with 8 bytes readable:
// one load, and the small letters by setting bit 5, which digits have.
std::pair<NameKey, NameKey> keys_of(const std::uint8_t* bytes, std::size_t length) {
    NameKey word = io::load_word(bytes);
    NameKey mask = length == key_bytes ? ~NameKey{0} : (NameKey{1} << (8 * length)) - 1;
    return {word & mask, (word | 0x2020202020202020ull) & mask};
}

}  // namespace

std::optional<EntityDecoded> decode_entity(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
    if (bytes.size() >= 16 && is_letter(bytes[0])) {  // a name, with all its bytes at hand
        std::size_t run = letters_and_digits(bytes.data());
        std::size_t length = std::min(run, entity_name_limit);
        if (length < run || bytes[length] != ';') {
            *out = '&';
            std::memcpy(out + 1, bytes.data(), length);
            return EntityDecoded{length, length + 1};
        }
        if (length > key_bytes) return EntityDecoded{length + 1, 0};
        auto [spelled, key] = keys_of(bytes.data(), length);
        const EntityText& text = named_text(spelled, key);
        std::memcpy(out, text.bytes.data(), text.bytes.size());
        return EntityDecoded{length + 1, text.size};
    }
    // A number, with all its bytes at hand: its digits without the steps of
    // the name.
    if (bytes.size() >= 16 && bytes[0] == '#') {
        bool hex = bytes[1] == 'x' || bytes[1] == 'X';
        std::size_t first_digit = hex ? 2 : 1, length = first_digit;
        while (length < entity_name_limit &&
               (hex ? is_hex_digit(bytes[length]) : is_digit(bytes[length])))
            ++length;
        if (length == first_digit || bytes[length] != ';') {
            *out = '&';
            std::memcpy(out + 1, bytes.data(), length);
            return EntityDecoded{length, length + 1};
        }
        std::string_view digits(reinterpret_cast<const char*>(bytes.data()) + first_digit,
                                length - first_digit);
        EntityText text = text_of_number(numeric_value(digits, hex ? 16 : 10));
        std::memcpy(out, text.bytes.data(), text.bytes.size());
        return EntityDecoded{length + 1, text.size};
    }
    NameState state = NameState::start, next;
    std::size_t length = 0;  // name bytes
    for (;; ++length) {
        if (length == bytes.size()) return std::nullopt;
        next = name_steps[static_cast<std::size_t>(state)][bytes[length]];
        if (next == NameState::ended || next == NameState::rejected || length == entity_name_limit)
            break;
        state = next;
    }
    const char* name = reinterpret_cast<const char*>(bytes.data());
    if (next != NameState::ended) {
        *out = '&';
        std::memcpy(out + 1, name, length);
        return EntityDecoded{length, length + 1};
    }
    EntityText text = entity_text(std::string_view(name, length), state);
    std::memcpy(out, text.bytes.data(), text.bytes.size());
    return EntityDecoded{length + 1, text.size};
}

// The name is read from the input block in place, a byte at a time.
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
            EntityText text = entity_text(std::string_view(name, length), state);
            io::put_bytes(text.bytes.data(), text.size);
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
