/*
 * Converts between UTF-16 and UTF-8 with two system calls per string: the first, given no buffer,
 * returns the size needed, and the second fills a string of that size.
 */
#include "io/utf16.h"

#include <windows.h>

namespace zet::io {

std::string to_utf8(std::wstring_view wide) {
    // The system call rejects a length of 0, so empty text returns early.
    if (wide.empty()) return {};
    int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), count,
                        nullptr, nullptr);
    return utf8;
}

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // Counted in UTF-16 units without a terminator: four bytes encoding U+1F600 give 2.
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
    return wide;
}

}  // namespace zet::io
