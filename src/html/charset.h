#pragma once
// The charset that a page declares, read as a browser reads it before it
// parses the page: a UTF-8 byte order mark, or a meta element among the
// first 1024 bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zet::html {

inline constexpr std::size_t charset_prescan_size = 1024;

enum class Declared : std::uint8_t { nothing, utf8, other };

// From the first bytes of the page (all of them, or charset_prescan_size at
// least): a UTF-8 byte order mark, or the first <meta charset="..."> or
// <meta http-equiv="Content-Type" content="...; charset=..."> that the HTML
// standard's prescan finds. Its labels of UTF-8 and of UTF-16 (which a page
// read as bytes cannot be) count as UTF-8; any other label as other.
Declared declared_charset(std::span<const std::uint8_t> head);

// Does the label name UTF-8 (or UTF-16, read as UTF-8)? In any case, with
// blanks around it.
bool is_utf8_label(std::string_view label);

}  // namespace zet::html
