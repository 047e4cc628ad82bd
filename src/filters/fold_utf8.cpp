#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/chunk_characters.h"
#include "filters/columns_utf8.h"
#include "filters/fold_columns.h"
#include "filters/fold.h"
#include "filters/lines.h"
#include "filters/utf8_lines.h"
#include "io/streams.h"

namespace zet::filters {

void fold_utf8_text(std::span<const std::uint8_t> text, std::size_t width, const std::uint8_t* readable) {
    fold_columns::fold_text_by_columns(text, width, readable);
}

// A line as read_line gives it; a NUL ends it early.
void fold_utf8_line(std::span<const std::uint8_t> line, std::size_t width) {
    fold_utf8_text(up_to_nul(line), width);
}

// Columns are never more than bytes: a line of at most W bytes fits. Where
// masks are vector compares, whole lines go the byte form's walk, which folds
// those that hold a byte from 128 on by columns; the word form's masks cost
// more than a search per line.
void fold_utf8(std::size_t width) {
    auto kept = [width](std::span<const std::uint8_t> text) { return text.size() <= width; };
    auto handle = [width](std::span<const std::uint8_t> text) {
        if (text.size() <= width)
            io::put_bytes(text.data(), text.size());
        else if (!has_byte_from_128(text))
            fold_line(text, width);
        else
            fold_utf8_text(text, width);
    };
    if constexpr (vector_masks) {
        auto walk = [width](const std::uint8_t* from, const std::uint8_t* end, const std::uint8_t* nul) {
            return fold_walk_utf8(from, end, nul, width);
        };
        each_walked_utf8_line(walk, kept, handle);
    } else {
        each_utf8_line<true>(kept, handle);
    }
}

}  // namespace zet::filters
