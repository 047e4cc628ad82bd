#include "io/files.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include "io/ascii.h"
#include "io/system_io.h"

namespace zet::io {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowered(a[i]) != lowered(b[i])) return false;
    return true;
}

bool exists_exactly(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The first entry of directory that matches name without regard to case, in
// byte order of the entry names.
std::optional<std::string> find_entry(const std::string& directory, std::string_view name) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view candidate = entry->d_name;
        if (same_ignoring_case(candidate, name) && (!best || candidate < *best)) best = candidate;
    }
    ::closedir(dir);
    return best;
}

std::string joined(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// Splits "dir/sub/name" into its directory part (with its slashes as given) and
// its final component.
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {{}, path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A folder is no file to read, so a folder named as typed leaves the choice to
// the lowercased name.
bool is_file_exactly(std::string_view name) {
    struct stat info;
    return !name.empty() && ::stat(std::string(name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The output file of the run, as the signal handlers see it. The name's room
// is taken before the file exists, and the record changes only while the
// signals are blocked, so a handler finds it whole or not at all.
std::string created_path;
const char* volatile created_name = nullptr;
volatile dev_t created_device = 0;
volatile ino_t created_inode = 0;

// The standard descriptors that started closed, and what fills them.
struct Filled {
    dev_t device = 0;
    ino_t inode = 0;
    bool used = false;
};
Filled filled[3];

bool is_filled_descriptor(const struct stat& info) {
    for (const Filled& one : filled)
        if (one.used && one.device == info.st_dev && one.inode == info.st_ino) return true;
    return false;
}

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Blocks the ending signals for its lifetime.
struct SignalsBlocked {
    sigset_t before;
    SignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal_number : ending_signals) sigaddset(&blocked, signal_number);
        sigprocmask(SIG_BLOCK, &blocked, &before);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

// The handler has been reset to the default on entry (SA_RESETHAND), and the
// signal stays blocked until it returns: raised again here, it then ends the
// process with its usual status.
extern "C" void remove_output_and_end(int signal_number) {
    remove_created_output();
    ::raise(signal_number);
}

}  // namespace

std::string resolve_path(std::string_view path) {
    std::string resolved;
    std::size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        resolved.push_back('/');
        start = 1;
    }
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view component = path.substr(start, end - start);
        if (!component.empty()) {
            std::string exact = joined(resolved, component);
            if (!exists_exactly(exact)) {
                if (auto match = find_entry(resolved, component)) exact = joined(resolved, *match);
            }
            resolved = exact;
        }
        if (end < path.size()) resolved += '/';
        start = end + 1;
    }
    return resolved;
}

OpenedFile open_input_file(std::string_view name, std::string_view as_typed) {
    std::string path = is_file_exactly(as_typed) ? std::string(as_typed) : resolve_path(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {-1, errno};
    struct stat info;
    int error = ::fstat(fd, &info) != 0      ? errno
                : S_ISDIR(info.st_mode)      ? EISDIR
                : is_filled_descriptor(info) ? EBADF  // "/dev/stdin" that started closed
                                             : 0;
    if (error != 0) {
        ::close(fd);
        return {-1, error};
    }
    return {fd};
}

CreatedFile create_output_file(std::string_view name) {
    remove_created_output();
    auto [directory_part, final_name] = split_last(name);
    std::string directory = resolve_path(directory_part);
    if (final_name.empty())  // "dir/" names the directory itself
        return exists_exactly(directory) ? CreatedFile{CreateResult::exists}
                                         : CreatedFile{CreateResult::failed, -1, errno};
    std::string path = joined(directory, final_name);
    if (exists_exactly(path) || find_entry(directory, final_name)) return {CreateResult::exists};
    SignalsBlocked blocked;
    created_path = path;
    int fd;
    do {
        fd = ::open(created_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {errno == EEXIST ? CreateResult::exists : CreateResult::failed, -1, errno};
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        created_device = info.st_dev;
        created_inode = info.st_ino;
        created_name = created_path.c_str();
    }
    return {CreateResult::created, fd};
}

// lstat and unlink are async-signal-safe. Between the two another process
// could still swap the name; no call removes a name only if it holds a given
// inode.
void remove_created_output() {
    const char* name = created_name;
    if (!name) return;
    struct stat info;
    if (::lstat(name, &info) == 0 && info.st_dev == created_device && info.st_ino == created_inode)
        ::unlink(name);
    created_name = nullptr;
}

void keep_created_output() { created_name = nullptr; }

void guard_created_output() {
    for (int signal_number : ending_signals) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_output_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : ending_signals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
    // Beyond the limit, write() then fails with EFBIG: a write failure.
    ::signal(SIGXFSZ, SIG_IGN);
}

// Each filled descriptor is one end of a pipe of its own: the end that fails
// for its direction (reading a write end, or writing a read end, gives EBADF).
// No name leads to such a pipe but the descriptor itself ("/dev/stdin"), so an
// input opened on it is known by its identity and fails as the descriptor does.
bool fill_closed_standard_descriptors() {
    for (int fd : {0, 1, 2}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is fd, as the lower ones are open by now:
        // the pipe's read end lands on it.
        int ends[2];
        if (::pipe(ends) != 0 || ends[0] != fd) return false;
        int kept = fd == 0 ? ends[1] : ends[0];
        if (kept != fd && ::dup2(kept, fd) != fd) return false;
        ::close(ends[1] == fd ? ends[0] : ends[1]);
        struct stat info;
        if (::fstat(fd, &info) != 0) return false;
        filled[fd] = {info.st_dev, info.st_ino, true};
    }
    return true;
}

bool same_regular_file(int first, int second) {
    struct stat a, b;
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && S_ISREG(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::FILE* open_private_temp_file() { return std::tmpfile(); }

bool write_temp_file(std::FILE* file, const std::uint8_t* bytes, std::size_t count) {
    return write_all(::fileno(file), bytes, count);
}

bool rewind_temp_file(std::FILE* file) { return ::lseek(::fileno(file), 0, SEEK_SET) == 0; }

std::ptrdiff_t read_temp_file(std::FILE* file, std::uint8_t* buffer, std::size_t count) {
    return read_retrying(::fileno(file), buffer, count);
}

void close_temp_file(std::FILE* file) { std::fclose(file); }

bool diagnostic_is_terminal() { return ::isatty(2) == 1; }

}  // namespace zet::io
