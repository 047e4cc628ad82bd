#pragma once
// fold -u on the text of one line, inline, so that the walk of fold.cpp builds
// it for AVX2 with the rest of its loop (counts of bits there are one
// instruction).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "filters/chunk_characters.h"
#include "filters/lines.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters::fold_columns {

inline std::uint8_t* write_piece(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to) {
    auto length = static_cast<std::size_t>(to - from);
    std::memcpy(out, from, length);
    out[length] = '\r';
    out[length + 1] = '\n';
    return out + length + 2;
}

inline bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == '\t'; }
inline bool is_cut(std::uint8_t ch) { return ch == '\r' || ch == '\n'; }

// Whether a mark begins at p, before end: its lead byte is at least CC (U+0300).
inline bool mark_at(const std::uint8_t* p, const std::uint8_t* end) {
    return p < end && *p >= 0xcc && unit_at(p, end).kind == io::ScreenClass::mark;
}

// The text of a line, up to its first NUL. The rules of the byte form with
// columns for bytes: the break is the last blank (one that no mark follows)
// among the characters after the first that start at column W of the piece or
// before, and a CR or LF met on the way back to it ends the line there.
inline void fold_text_by_columns(std::span<const std::uint8_t> text, std::size_t width,
                                 const std::uint8_t* readable) {
    const std::uint8_t* begin = text.data();
    const std::uint8_t* end = begin + text.size();
    LineCharacters characters(begin, end, readable);
    const std::uint8_t* past = first_past_columns(characters, begin, end, width);
    if (past == end) {
        io::put_bytes(begin, text.size());
        return;
    }
    // Every piece ends before a byte it drops or holds characters of W
    // columns, W >= 11, of a byte or more each: at most twice the line and
    // one CR LF more.
    std::uint8_t* out = io::output_room(2 * text.size() + 2);
    while (past != end) {
        // The characters that start within W columns end where the one that
        // passes W ends.
        Unit passing = unit_at(past, end);
        const std::uint8_t* blank = nullptr;
        for (const std::uint8_t* at = past + passing.length - 1; at > begin; --at) {
            if (is_blank(*at)) {
                if (!mark_at(at + 1, end)) {
                    blank = at;
                    break;
                }
            } else if (is_cut(*at)) {
                end = at;
            }
        }
        if (blank) {
            out = write_piece(out, begin, blank);
            begin = blank + 1;
        } else if (end <= past) {
            break;  // a CR or LF met on the way back made the piece fit
        } else {
            // The whole characters, marks with them, that fit in W columns.
            out = write_piece(out, begin, past);
            begin = past;
        }
        // Columns are never more than bytes.
        past = static_cast<std::size_t>(end - begin) <= width ? end
                                                             : first_past_columns(characters, begin, end, width);
    }
    // The line's only LF is its last byte.
    const std::uint8_t* last = find(begin, end, '\r');
    if (last == end && end > begin && end[-1] == '\n') --last;
    io::output.pos = write_piece(out, begin, last);
}

}  // namespace zet::filters::fold_columns
