#include "io/files.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include "io/utf16.h"

namespace zet::io {

// Windows matches names without regard to case itself.
std::string resolve_path(std::string_view path) { return std::string(path); }

std::optional<int> open_input_file(std::string_view name) {
    int fd = _wopen(to_wide(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return std::nullopt;
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return std::nullopt;
    }
    return fd;
}

// _O_EXCL is CREATE_NEW: the check and the creation are one step, as with
// O_EXCL on POSIX (the "x" of fopen is ignored by msvcrt). A name that fails
// for another reason but is there (".", "folder/") exists as well.
CreatedFile create_output_file(std::string_view name) {
    std::wstring path = to_wide(name);
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    if (fd >= 0) return {CreateResult::created, fd};
    if (errno == EEXIST || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return {CreateResult::exists};
    return {CreateResult::failed};
}

// msvcrt's tmpfile() creates its file in the root of the drive, where a user
// may not write. This one goes to the user's temporary folder: a new name
// (CREATE_NEW), shared with nobody, deleted on close by the system even when
// the process dies. Binary, as in text mode a byte 26 would end the reading.
std::FILE* open_private_temp_file() {
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return nullptr;
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring path = std::wstring(folder) + L"zet" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(GetTickCount64()) + L"-" +
                            std::to_wstring(++serial) + L".tmp";
        int fd = _wsopen(path.c_str(),
                         _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY |
                             _O_SHORT_LIVED,
                         _SH_DENYRW, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "w+b");
        if (!file) _close(fd);
        return file;
    }
    return nullptr;
}

bool diagnostic_is_terminal() {
    DWORD mode = 0;
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(2));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace zet::io
