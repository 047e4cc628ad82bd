#pragma once
// UTF-16, the encoding of Windows names and arguments, to UTF-8 and back, so
// that a name in any script passes through the program intact. Windows only.

#include <string>
#include <string_view>

namespace zet::io {

std::string to_utf8(std::wstring_view wide);
std::wstring to_wide(std::string_view utf8);

}  // namespace zet::io
