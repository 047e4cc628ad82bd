#pragma once
// The -u forms of fold, tabs and man: a column is a character on screen. A
// character of East Asian width W or F takes two columns, a mark (Mn, Me) or a
// format character (Cf) none, any other one; control bytes, DEL and bytes that
// begin no valid sequence count as in the byte forms. A part of a line longer
// than 997 bytes never ends inside a sequence.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zet::filters {

// fold by columns: a piece ends before the last space or tab (one that no mark
// follows) that starts at column W or before; a piece without one is cut after
// the last whole character, its marks with it, that fits in W columns.
void fold_utf8(std::size_t width);
void fold_utf8_line(std::span<const std::uint8_t> line, std::size_t width);
// fold_utf8_line on a line that holds no NUL, whose bytes up to readable
// (when given) can be read.
void fold_utf8_text(std::span<const std::uint8_t> text, std::size_t width,
                    const std::uint8_t* readable = nullptr);

// tabs with its stops by columns.
void tabs_utf8(std::size_t width);

// man with a BS that backs up over one whole character, a wide one too, with
// the marks after it.
void man_utf8(std::size_t width);

}  // namespace zet::filters
