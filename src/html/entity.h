#pragma once
// Character entities of the HTML to text scanner.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zet::html {

// An entity is "&", a name of 1 to 11 bytes and ";". A well-formed one writes
// the byte it stands for, or nothing when it stands for none: &lt; &gt; &amp;
// &quot; &apos; in any case, &#nnn; and &#xhh; for 1 to 255 (128 to 159 read
// as windows-1252, as browsers read them), and the names of
// entity_names and their old spellings (exact first, then lowercased). The
// names and numbers of text_entities write their text. Any other "&" is
// written with the name bytes read, and the byte that ended them is left unread.

// After an "&", from the input stream, over block ends.
void decode_entity();

struct EntityDecoded {
    std::size_t taken;    // bytes after the "&": the name, and its ";" when well-formed
    std::size_t written;  // bytes written at out, at most 12
};

// After an "&", from the bytes that follow it: writes at out, which has room
// for 12 bytes. No value when the bytes end before the name is decided.
std::optional<EntityDecoded> decode_entity(std::span<const std::uint8_t> bytes, std::uint8_t* out);

}  // namespace zet::html
