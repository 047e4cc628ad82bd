#include "io/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "io/utf16.h"

namespace zet::io {

// The C runtime sets _doserrno to the system's code when a system call failed
// under it, and to 0 when it refused the call itself (a bad descriptor).
int last_error() { return _doserrno != 0 ? static_cast<int>(_doserrno) : -errno; }

int missing_file_reason() { return ERROR_FILE_NOT_FOUND; }

std::string error_text(int reason) {
    if (reason == 0) return {};
    if (reason < 0) return std::strerror(-reason);
    wchar_t* words = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(reason), 0,
                                  reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::string text = length != 0 ? to_utf8(std::wstring(words, length))
                                    : "error " + std::to_string(reason);
    if (words) LocalFree(words);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace zet::io
