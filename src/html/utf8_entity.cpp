/*
 * Turns the bytes after an "&" into the UTF-8 text they stand for. A state machine takes one byte
 * at a time and keeps a number or a name; once it ends, or the input does, write makes characters
 * of that state or gives the text back. Names are found through a hash table built at compile time
 * from html5_entities. The span decoder reads numbers in a loop of its own and leaves the rest to
 * the machine, while the stream decoder uses the machine for everything, so the two readings of a
 * number must agree.
 */
#include "html/utf8_entity.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "html/html5_entities.h"
#include "html/utf8.h"
#include "html/windows_1252.h"
#include "io/ascii.h"
#include "io/streams.h"

namespace zet::html {
namespace {

using io::is_digit;
using io::is_letter;

constexpr bool is_hex_digit(std::uint8_t ch) {
    return is_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

constexpr char32_t highest_character = 0x10FFFF;

static_assert(longest_html5_name <= 32 + 1, "a name of the table and its \";\" fit the buffer");

// The names in a hash table with about half of its slots used, each slot the
// index of an entry plus one (0: empty): a name takes one or two compares
// where a binary search of the table took a dozen.
constexpr std::size_t name_slot_bits = 12;

constexpr std::size_t name_slot(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char ch : name) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
    // The top 12 bits of the hash: a slot from 0 to 4095, within the table without a further
    // check.
    return hash >> (32 - name_slot_bits);
}

constexpr auto name_slots = [] {
    std::array<std::uint16_t, std::size_t{1} << name_slot_bits> slots{};
    // Free slots must remain, since the search for an unknown name stops only at an empty one. The
    // limit also keeps an index plus one within 16 bits.
    static_assert(html5_entities.size() < slots.size() * 3 / 5);
    for (std::size_t i = 0; i < html5_entities.size(); ++i) {
        std::size_t at = name_slot(html5_entities[i].name);
        while (slots[at] != 0) at = (at + 1) % slots.size();
        slots[at] = static_cast<std::uint16_t>(i + 1);
    }
    return slots;
}();

// Probes in the order in which the table was filled, so a name that is there is met before the
// first empty slot. Case counts, and a ";" is part of the name. Null when there is no such name.
const Html5Entity* find_name(std::string_view name) {
    for (std::size_t at = name_slot(name); name_slots[at] != 0; at = (at + 1) % name_slots.size()) {
        const Html5Entity& entity = html5_entities[name_slots[at] - 1u];
        if (entity.name == name) return &entity;
    }
    return nullptr;
}

std::size_t put_entity(const Html5Entity& entity, std::uint8_t* out) {
    std::size_t size = io::encode_character(entity.first, out);
    // A second character of 0 means that the entity stands for one character only.
    if (entity.second != 0) size += io::encode_character(entity.second, out + size);
    return size;
}

// The character a number stands for, as browsers read it.
char32_t character_of_number(char32_t value) {
    // Numbers too large arrive here as 110000 hex, where both readers cap them.
    if (value == 0 || value > highest_character || (value >= 0xD800 && value <= 0xDFFF))
        return replacement_character;
    if (value >= 0x80 && value < 0xa0) return windows_1252(static_cast<std::uint8_t>(value));
    return value;
}

std::size_t put_text(std::string_view text, std::uint8_t* out) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
}

}  // namespace

Utf8Entity::Take Utf8Entity::take(std::uint8_t ch) {
    switch (state_) {
        case State::start:
            if (ch == '#') {
                state_ = State::hash;
                return Take::more;
            }
            if (!is_letter(ch) && !is_digit(ch)) return Take::ended_before;
            state_ = State::named;
            name_[length_++] = static_cast<char>(ch);
            return Take::more;
        case State::hash:
            if (ch == 'x' || ch == 'X') {
                state_ = State::hex_mark;
                hex_mark_ = static_cast<char>(ch);
                return Take::more;
            }
            if (!is_digit(ch)) return Take::ended_before;
            state_ = State::decimal;
            value_ = ch - '0';
            return Take::more;
        case State::hex_mark:
            if (!is_hex_digit(ch)) return Take::ended_before;
            // The state changes before the fall through because the next case takes the base from
            // it; value_ is still 0 there.
            state_ = State::hex;
            [[fallthrough]];
        case State::hex:
        case State::decimal: {
            bool hex = state_ == State::hex;
            if (ch == ';') return Take::ended_with;
            if (hex ? !is_hex_digit(ch) : !is_digit(ch)) return Take::ended_before;
            char32_t digit = is_digit(ch) ? ch - '0' : (ch | 0x20) - 'a' + 10;
            // The cap keeps a long row of digits from wrapping around to a valid character: 110000
            // hex times 16 plus 15 still fits in 32 bits.
            value_ = std::min<char32_t>(value_ * (hex ? 16 : 10) + digit, highest_character + 1);
            return Take::more;
        }
        case State::named:
            if (ch == ';') {
                semicolon_ = true;
                return Take::ended_with;
            }
            // The ";" is tested first, so a name of 32 bytes can still end in one; a 33rd letter
            // or digit is left unread.
            if ((!is_letter(ch) && !is_digit(ch)) || length_ == sizeof name_)
                return Take::ended_before;
            name_[length_++] = static_cast<char>(ch);
            return Take::more;
    }
    return Take::ended_before;
}

// Works from the state alone, so it serves an ended entity and one that the input cut short.
// Before any digit or name byte, it gives back what was read, the "x" in its own case.
std::size_t Utf8Entity::write(std::uint8_t* out) const {
    switch (state_) {
        case State::start: return put_text("&", out);
        case State::hash: return put_text("&#", out);
        case State::hex_mark:
            out[0] = '&';
            out[1] = '#';
            out[2] = static_cast<std::uint8_t>(hex_mark_);
            return 3;
        case State::decimal:
        case State::hex: return io::encode_character(character_of_number(value_), out);
        case State::named: break;
    }
    std::string_view name(name_, length_);
    char spelled[sizeof name_ + 1];
    std::memcpy(spelled, name_, length_);
    spelled[length_] = ';';
    if (semicolon_) {
        if (const Html5Entity* entity = find_name({spelled, length_ + 1u}))
            return put_entity(*entity, out);
    }
    // The longest old name without ";" that the name begins.
    for (std::size_t length = length_; length > 0; --length) {
        // For "notit" this tries "notit", "noti" and "not", then writes the rest, "it", as text.
        if (const Html5Entity* entity = find_name(name.substr(0, length))) {
            std::size_t size = put_entity(*entity, out);
            size += put_text(name.substr(length), out + size);
            if (semicolon_) out[size++] = ';';
            return size;
        }
    }
    if (!semicolon_) {
        out[0] = '&';
        return 1 + put_text(name, out + 1);
    }
    // Lowercasing comes last, so that "&Eacute;" is found as É and not as é.
    for (std::size_t i = 0; i < length_; ++i)
        spelled[i] = static_cast<char>(io::lowered(static_cast<std::uint8_t>(spelled[i])));
    const Html5Entity* entity = find_name({spelled, length_ + 1u});
    return entity ? put_entity(*entity, out) : 0;
}

std::optional<EntityDecoded> decode_utf8_entity(std::span<const std::uint8_t> bytes,
                                                std::uint8_t* out) {
    // A number with one digit or more: its digits without the steps of a byte
    // at a time, the most frequent entity on real pages ("&#x27;").
    if (bytes.size() >= 2 && bytes[0] == '#') {
        bool hex = bytes[1] == 'x' || bytes[1] == 'X';
        std::size_t first = hex ? 2 : 1, at = first;
        char32_t value = 0;
        for (; at < bytes.size(); ++at) {
            std::uint8_t ch = bytes[at];
            if (hex ? !is_hex_digit(ch) : !is_digit(ch)) break;
            char32_t digit = is_digit(ch) ? ch - '0' : (ch | 0x20) - 'a' + 10;
            value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, highest_character + 1);
        }
        // Digits up to the last byte may go on in bytes not yet at hand. Nothing has been written
        // at out by then.
        if (at == bytes.size()) return std::nullopt;
        // "#x27;" has first 2 and ends with at 4, value 39 and taken 5. Without a digit, as in
        // "#xg", the machine below gives "&#x" back.
        if (at > first) {
            std::size_t taken = bytes[at] == ';' ? at + 1 : at;
            return EntityDecoded{taken, io::encode_character(character_of_number(value), out)};
        }
    }
    Utf8Entity entity;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        Utf8Entity::Take take = entity.take(bytes[at]);
        if (take == Utf8Entity::Take::more) continue;
        // "amp;" takes 4 bytes and "amp " takes 3, leaving the space to the caller; the count is 0
        // when the first byte cannot begin an entity.
        return EntityDecoded{take == Utf8Entity::Take::ended_with ? at + 1 : at, entity.write(out)};
    }
    return std::nullopt;
}

void decode_utf8_entity() {
    Utf8Entity entity;
    for (auto block = io::input_block(); !block.empty(); block = io::input_block()) {
        for (std::size_t at = 0; at < block.size(); ++at) {
            Utf8Entity::Take take = entity.take(block[at]);
            if (take == Utf8Entity::Take::more) continue;
            io::consume(take == Utf8Entity::Take::ended_with ? at + 1 : at);
            std::uint8_t text[utf8_entity_most];
            io::put_bytes(text, entity.write(text));
            return;
        }
        // The whole block belongs to the entity so far, and entity carries its state into the next
        // one.
        io::consume(block.size());
    }
    // The input ended inside the entity, which is written as far as it was read: "&amp" still
    // gives "&".
    std::uint8_t text[utf8_entity_most];
    io::put_bytes(text, entity.write(text));
}

}  // namespace zet::html
