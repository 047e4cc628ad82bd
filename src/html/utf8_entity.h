#pragma once
// Character entities of the HTML to text scanner when it writes UTF-8: read
// as the HTML standard reads them in text, written as the characters they
// stand for.
//
// - "&" and a name of the HTML standard's table: the longest name of the table
//   that the letters and digits after the "&" begin, with its ";" or, for the
//   old names that may stand without it, without ("&notit;" is "¬it;").
// - A name that begins none but ends in ";" as zet reads entities: the name
//   lowercased ("&EACUTE;" is é), and when that is no name either, nothing.
// - "&#" decimal digits or "&#x" hex digits, with or without the ";": the
//   character, read as windows-1252 for 128 to 159, and U+FFFD for 0, for the
//   surrogates and beyond 10FFFF.
// - Any other "&" is text, with the bytes read after it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "html/entity.h"

namespace zet::html {

// The most that one entity writes: "&", a name of 32 bytes that stands for
// nothing, and ";".
inline constexpr std::size_t utf8_entity_most = 34;

// An entity read one byte at a time, from the byte after its "&".
class Utf8Entity {
  public:
    enum class Take : std::uint8_t {
        more,          // the byte is the entity's; it goes on
        ended_with,    // the byte is the entity's last
        ended_before,  // the byte is not the entity's and is left unread
    };
    Take take(std::uint8_t ch);

    // What the entity stands for, after it ended or the input did: at most
    // utf8_entity_most bytes at out.
    std::size_t write(std::uint8_t* out) const;

  private:
    enum class State : std::uint8_t { start, hash, hex_mark, decimal, hex, named };
    State state_ = State::start;
    bool semicolon_ = false;
    std::uint8_t length_ = 0;  // of the name
    char hex_mark_ = 'x';
    char32_t value_ = 0;
    char name_[32] = {};
};

// After an "&", from the bytes that follow it: writes at out, which has room
// for utf8_entity_most bytes. No value when the bytes end before the entity
// does.
std::optional<EntityDecoded> decode_utf8_entity(std::span<const std::uint8_t> bytes,
                                                std::uint8_t* out);

// After an "&", from the input stream, over block ends.
void decode_utf8_entity();

}  // namespace zet::html
