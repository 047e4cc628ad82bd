#pragma once
// The tag text: the bytes between "<" and ">" that the scanner of html_txt
// hands to render_tag, and render_tag to the footnote list.

#include <cstddef>

namespace zet::html {

inline constexpr std::size_t tag_text_limit = 98;  // bytes of a tag that render_tag sees

}  // namespace zet::html
