#include "io/files.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include "io/system_io.h"
#include "io/utf16.h"

namespace zet::io {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct FileIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The output of the run until it has its name: a hidden file in the folder of
// the name. The Ctrl-C handler runs on a thread of its own: it takes the record
// with one exchange.
std::wstring hidden_path;
std::wstring final_path;
FileIdentity created_identity;
std::atomic<bool> created{false};

// Opens the name itself (a link is not followed) with delete access, and marks
// what it opened for deletion only when it is the file the run created. The
// run's own handles share deletion, so this open succeeds while they are open;
// the file goes when the last of them closes, at the latest at the exit.
void delete_if_created(const std::wstring& path, const FileIdentity& identity) {
    HANDLE handle = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    if (identity_of(handle) == identity) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(handle);
}

BOOL WINAPI drop_output_on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        drop_created_output();
    return FALSE;  // the default handler then ends the process
}

// A descriptor on a handle of ours, raw bytes; the handle is closed on failure.
std::optional<int> descriptor_for(HANDLE handle, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd < 0 ? std::nullopt : std::optional<int>(fd);
}

// A device name (NUL, CON) is the device, as in any Windows program: written
// straight, as it leaves no partial file anywhere.
std::optional<int> open_device(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    if (GetFileType(handle) != FILE_TYPE_CHAR) {
        CloseHandle(handle);
        return std::nullopt;
    }
    return descriptor_for(handle, _O_WRONLY);
}

bool no_entry(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Whether both names lead to one path, compared as Windows does: without
// regard to case.
bool same_full_path(const std::wstring& a, const std::wstring& b) {
    auto full = [](const std::wstring& name) {
        std::wstring path(32768, L'\0');
        DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
        path.resize(length < path.size() ? length : 0);
        return path;
    };
    std::wstring full_a = full(a), full_b = full(b);
    return !full_a.empty() &&
           CompareStringOrdinal(full_a.c_str(), -1, full_b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

// Windows matches names without regard to case itself.
std::string resolve_path(std::string_view path) { return std::string(path); }

// Opened sharing deletion, so that the output file of the run can still be
// removed when it is the input too.
OpenedFile open_input_file(std::string_view name, std::string_view) {
    std::wstring path = to_wide(name);
    // The output this run is making has no name yet: under its name it reads as
    // it is (empty), and the driver refuses the run as one whose output is its input.
    if (created && same_full_path(path, final_path)) path = hidden_path;
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {-1, static_cast<int>(GetLastError())};
    auto opened = descriptor_for(handle, _O_RDONLY);
    if (!opened) return {-1, -errno};
    int fd = *opened;
    struct _stat64 info;
    int error = _fstat64(fd, &info) != 0 ? -errno : (info.st_mode & _S_IFMT) == _S_IFDIR ? -EISDIR : 0;
    if (error != 0) {
        _close(fd);
        return {-1, error};
    }
    return {fd};
}

// The name is free when nothing answers to it (Windows compares without regard
// to case, and "name." or "name " is the name too); then the file is made under
// a hidden name beside it, CREATE_NEW, not inherited. The folder part is the
// one typed: Windows finds it without regard to case itself.
CreatedFile create_output_file(std::string_view name, std::string_view as_typed) {
    drop_created_output();
    if (as_typed.size() != name.size()) as_typed = name;
    std::size_t slash = as_typed.find_last_of("/\\:");
    std::size_t final_start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string folder(as_typed.substr(0, final_start));
    std::wstring path = to_wide(folder + std::string(name.substr(final_start)));
    if (final_start == name.size())  // "folder\\" names the folder itself
        return GetFileAttributesW(to_wide(folder).c_str()) != INVALID_FILE_ATTRIBUTES
                   ? CreatedFile{CreateResult::exists}
                   : CreatedFile{CreateResult::failed, -1, static_cast<int>(GetLastError())};
    if (auto device = open_device(path)) return {CreateResult::created, *device};
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {CreateResult::exists};
    if (DWORD error = GetLastError(); !no_entry(error))
        return {CreateResult::failed, -1, static_cast<int>(error)};
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring hidden = to_wide(folder) + L".zet-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++serial) +
                              L".tmp";
        HANDLE handle = CreateFileW(hidden.c_str(), GENERIC_WRITE | DELETE, share_all, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS) continue;
            return {CreateResult::failed, -1, static_cast<int>(error)};
        }
        auto identity = identity_of(handle);
        if (identity) {
            hidden_path = hidden;
            final_path = path;
            created_identity = *identity;
            created = true;
        }
        auto fd = descriptor_for(handle, _O_WRONLY);
        if (!identity || !fd) {
            int error = fd ? static_cast<int>(GetLastError()) : -errno;
            if (fd) _close(*fd);
            delete_if_created(hidden, identity.value_or(FileIdentity{}));
            drop_created_output();
            return {CreateResult::failed, -1, error};
        }
        return {CreateResult::created, *fd};
    }
    return {CreateResult::failed, -1, ERROR_FILE_EXISTS};
}

// A rename that replaces nothing; the permissions are those the folder gives.
CreatedFile name_created_output(int) {
    if (!created.exchange(false)) return {CreateResult::created};
    if (MoveFileExW(hidden_path.c_str(), final_path.c_str(), 0)) {
        SetFileAttributesW(final_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return {CreateResult::created};
    }
    DWORD error = GetLastError();
    delete_if_created(hidden_path, created_identity);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {CreateResult::exists};
    return {CreateResult::failed, -1, static_cast<int>(error)};
}

void drop_created_output() {
    if (created.exchange(false)) delete_if_created(hidden_path, created_identity);
}

void guard_created_output() { SetConsoleCtrlHandler(drop_output_on_console_event, TRUE); }

// A write to a pipe whose reader went away fails as any other.
void end_if_pipe_broken(int) {}

// The runtime keeps the slots of standard handles that are missing at start
// (as -2), so no file takes them; a slot that is free all the same gets the
// null device, in the direction that fails.
bool fill_closed_standard_descriptors() {
    for (int fd : {0, 1, 2}) {
        if (_get_osfhandle(fd) != -1) continue;
        int null_fd = _wopen(L"NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
        if (null_fd < 0) return false;
        if (null_fd != fd) {
            bool moved = _dup2(null_fd, fd) == 0;
            _close(null_fd);
            if (!moved) return false;
        }
    }
    return true;
}

bool same_regular_file(int first, int second) {
    auto handle_of = [](int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); };
    HANDLE a = handle_of(first), b = handle_of(second);
    if (a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return false;
    auto identity = identity_of(a);
    return identity && identity == identity_of(b);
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

bool write_temp_file(std::FILE* file, const std::uint8_t* bytes, std::size_t count) {
    return write_all(_fileno(file), bytes, count);
}

bool rewind_temp_file(std::FILE* file) { return _lseeki64(_fileno(file), 0, SEEK_SET) == 0; }

std::ptrdiff_t read_temp_file(std::FILE* file, std::uint8_t* buffer, std::size_t count) {
    return read_retrying(_fileno(file), buffer, count);
}

void close_temp_file(std::FILE* file) { std::fclose(file); }

bool diagnostic_is_terminal() {
    DWORD mode = 0;
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(2));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace zet::io
