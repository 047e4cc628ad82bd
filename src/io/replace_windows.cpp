#include "io/replace.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "io/utf16.h"

namespace zet::io {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The replacements not yet in place, as the console handler (a thread of its
// own) sees them: a slot's path changes only while the slot is not in use.
std::array<std::wstring, most_waiting> waiting_paths;
std::array<std::atomic<bool>, most_waiting> waiting_used{};

bool remember(const std::wstring& path) {
    for (std::size_t slot = 0; slot < most_waiting; ++slot) {
        if (waiting_used[slot]) continue;
        waiting_paths[slot] = path;
        waiting_used[slot] = true;
        return true;
    }
    return false;
}

void forget(const std::wstring& path) {
    for (std::size_t slot = 0; slot < most_waiting; ++slot)
        if (waiting_used[slot] && waiting_paths[slot] == path) waiting_used[slot] = false;
}

// A file still open is deleted when its last handle closes, at the latest at
// the exit: the replacements are open sharing deletion.
BOOL WINAPI remove_replacements_on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        for (std::size_t slot = 0; slot < most_waiting; ++slot)
            if (waiting_used[slot].exchange(false)) DeleteFileW(waiting_paths[slot].c_str());
    return FALSE;  // the default handler then ends the process
}

std::int64_t ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

FILETIME file_time(std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    return {static_cast<DWORD>(bits & 0xffffffffu), static_cast<DWORD>(bits >> 32)};
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::wstring folder_of(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The path a handle reaches, links resolved; empty on failure.
std::wstring final_path(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    auto ask = [&] {
        return GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    };
    DWORD length = ask();
    if (length >= path.size()) {
        path.resize(length + 1);
        length = ask();
    }
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return path;
}

// The full path: ReplaceFileW (wine's at least) makes a file of its own in the
// folder of the file it replaces, which a relative name does not show.
std::wstring full_path(const std::wstring& path) {
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    return full;
}

}  // namespace

const bool flush_each = true;

// Windows matches names without regard to case itself.
Original find_original(std::string_view name, std::string_view) {
    Original original;
    std::wstring path = to_wide(name);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return original;
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return original;
    BY_HANDLE_FILE_INFORMATION info;
    bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    bool known = disk && GetFileInformationByHandle(handle, &info);
    // The path on disk, links followed: the replacement takes the name as the
    // disk has it (ReplaceFileW names it as told), in the target's folder.
    if (known) {
        std::wstring target = final_path(handle);
        if (target.empty() && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) known = false;
        if (!target.empty()) path = target;
    }
    CloseHandle(handle);
    if (!disk) {
        original.found = Found::not_regular;
        return original;
    }
    if (!known) return original;
    original.path = to_utf8(full_path(path));
    original.id = id_of(info);
    original.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    original.links = info.nNumberOfLinks;
    original.mode = info.dwFileAttributes;
    original.access_time[0] = ticks(info.ftLastAccessTime);
    original.modify_time[0] = ticks(info.ftLastWriteTime);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        original.found = Found::folder;
    } else if (info.nNumberOfLinks > 1) {
        original.found = Found::linked;
    } else {
        original.found = Found::file;
    }
    return original;
}

std::optional<int> open_original(const Original& original) {
    HANDLE handle = CreateFileW(to_wide(original.path).c_str(), GENERIC_READ, share_all, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) || id_of(info) != original.id) {
        CloseHandle(handle);
        return std::nullopt;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return std::nullopt;
    }
    return fd;
}

// CREATE_NEW: created exclusively. Shared with nobody but for deletion, so
// that the console handler can remove it while it is open. The owner, the
// group and the permissions of the original come with ReplaceFileW.
Replacement create_replacement(const Original& original) {
    static unsigned serial = 0;
    std::wstring folder = folder_of(to_wide(original.path));
    Replacement replacement;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring path = folder + L"\\.zet-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++serial) + L".tmp";
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return replacement;
        }
        BY_HANDLE_FILE_INFORMATION info;
        int fd = -1;
        if (GetFileInformationByHandle(handle, &info) && remember(path)) {
            fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
            if (fd < 0) forget(path);
        }
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(path.c_str());
            return replacement;
        }
        replacement.made = Made::created;
        replacement.fd = fd;
        replacement.path = to_utf8(path);
        replacement.id = id_of(info);
        return replacement;
    }
    return replacement;
}

bool finish_replacement(int fd, const Original& original, bool keep_date) {
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (keep_date) {
        FILETIME access = file_time(original.access_time[0]);
        FILETIME modify = file_time(original.modify_time[0]);
        if (!SetFileTime(handle, nullptr, &access, &modify)) return false;
    }
    return FlushFileBuffers(handle) != 0;
}

bool flush_replacements(const std::vector<std::string>&) { return true; }

// ReplaceFileW keeps the original's attributes, security and creation time.
bool put_in_place(const std::string& replacement, const std::string& original) {
    std::wstring made = to_wide(replacement);
    bool replaced = ReplaceFileW(to_wide(original).c_str(), made.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    DWORD reason = GetLastError();
    if (!replaced) DeleteFileW(made.c_str());
    forget(made);
    if (!replaced) _doserrno = static_cast<unsigned long>(reason);  // for the message
    return replaced;
}

void remove_replacement(const std::string& path) {
    std::wstring made = to_wide(path);
    DeleteFileW(made.c_str());
    forget(made);
}

void guard_replacements() { SetConsoleCtrlHandler(remove_replacements_on_console_event, TRUE); }

std::optional<std::uint64_t> size_of(int fd) {
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace zet::io
