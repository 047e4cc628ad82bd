#pragma once
// How html_txt writes the bytes 128 to 255 of a page.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html/utf8.h"
#include "html/windows_1252.h"

namespace zet::html {

enum class TextBytes : std::uint8_t {
    as_read,       // as they are
    utf8_checked,  // a valid UTF-8 sequence as it is, any other byte as its windows-1252 character
    windows_1252,  // each as its windows-1252 character
};

// The bytes in UTF-8 by the rule (not as_read) at out, which has room for
// three bytes per byte; returns the end.
inline std::uint8_t* to_utf8(std::string_view bytes, TextBytes rule, std::uint8_t* out) {
    auto in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        int length =
            rule == TextBytes::utf8_checked ? utf8_sequence(in + at, bytes.size() - at) : 0;
        if (in[at] < 0x80) length = 1;
        if (length > 0) {
            for (int i = 0; i < length; ++i) *out++ = in[at++];
        } else {
            out += io::encode_character(windows_1252(in[at++]), out);
        }
    }
    return out;
}

}  // namespace zet::html
