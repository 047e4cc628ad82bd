#include "io/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Output files: the any-case check in the folder as typed.

bool entry_exists(int folder, const char* name) {
    struct stat info;
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the listing of folder holds name in any case; nothing when the folder
// cannot be listed (write and search permission but no read).
std::optional<bool> listed_in_any_case(int folder, std::string_view name) {
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    bool found = false;
    while (dirent* entry = ::readdir(dir))
        if (same_ignoring_case(entry->d_name, name)) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

// Whether one of the spellings of name in upper and lower case of its letters
// is an entry of folder, looked up one by one.
bool spelled_in_any_case(int folder, std::string_view name, unsigned letters) {
    std::string spelling(name);
    for (std::uint64_t cases = 0; cases < (std::uint64_t{1} << letters); ++cases) {
        unsigned letter = 0;
        for (char& ch : spelling) {
            if (!is_letter(ch)) continue;
            ch = (cases >> letter++) & 1 ? raised(ch) : lowered(ch);
        }
        if (spelling != name && entry_exists(folder, spelling.c_str())) return true;
    }
    return false;
}

// The lookup of a name that is not there costs about what 25 entries of a
// listing do, and a folder's size grows by some 32 bytes per entry (ext4,
// btrfs, tmpfs): a name of k letters is looked up in its 2^k spellings when
// that is the cheaper way, so that many runs into one big folder do not each
// read all of it (docs/benchmarks.md). A folder that cannot be listed gets the
// lookups up to 12 letters.
constexpr std::uint64_t lookup_cost_in_entries = 25;
constexpr std::uint64_t folder_bytes_per_entry = 32;
constexpr unsigned most_letters_unlisted = 12;

bool exists_in_any_case(int folder, std::string_view name) {
    if (entry_exists(folder, std::string(name).c_str())) return true;
    unsigned letters = 0;
    for (char ch : name) letters += is_letter(ch);
    if (letters == 0) return false;
    struct stat info;
    std::uint64_t entries = ::fstat(folder, &info) == 0 && info.st_size > 0
                                ? static_cast<std::uint64_t>(info.st_size) / folder_bytes_per_entry
                                : 0;
    if (letters < 32 && (std::uint64_t{1} << letters) * lookup_cost_in_entries <= entries)
        return spelled_in_any_case(folder, name, letters);
    if (auto listed = listed_in_any_case(folder, name)) return *listed;
    return letters <= most_letters_unlisted && spelled_in_any_case(folder, name, letters);
}

int open_retrying(int folder, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The output of the run until it has its name. The record changes only while
// the guarded signals are blocked, so a handler finds it whole or not at all;
// the handler reads the fixed arrays alone.
struct Output {
    int folder = -1;          // the folder as typed, open for lookups
    int fd = -1;              // a descriptor of the file of our own
    std::string name;         // the final name in the folder
    char fd_path[32] = {};    // /proc/self/fd/N of the unnamed file, N our own descriptor
    char hidden[32] = {};     // or its hidden name, where the file system has no unnamed files
    dev_t device = 0;
    ino_t inode = 0;
};
Output output;
volatile std::sig_atomic_t output_pending = 0;

// Every other signal whose default ends the process drops the output first
// (the real-time ones too). These are left alone: those that do not end it,
// that cannot be caught, that a run turns into write errors (SIGPIPE,
// SIGXFSZ), and the faults of the program itself.
constexpr int unguarded_signals[] = {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGURG,  SIGWINCH,
                                     SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGXFSZ, SIGSEGV,
                                     SIGBUS,  SIGILL,  SIGFPE,  SIGTRAP, SIGSYS,  SIGABRT};

bool guarded = false;  // guard_created_output() has set the handlers
sigset_t guarded_signals;
bool pipe_ends_run = false;

// Blocks the guarded signals for its lifetime.
struct SignalsBlocked {
    sigset_t before;
    SignalsBlocked() {
        if (guarded) ::sigprocmask(SIG_BLOCK, &guarded_signals, &before);
    }
    ~SignalsBlocked() {
        if (guarded) ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

// Removes the hidden name if it still holds our file. fstatat and unlinkat are
// async-signal-safe; another process could still swap the name between them,
// a window that unnamed files do not have.
void remove_hidden_name() {
    struct stat info;
    if (::fstatat(output.folder, output.hidden, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_dev == output.device && info.st_ino == output.inode)
        ::unlinkat(output.folder, output.hidden, 0);
}

// An unnamed file in folder that /proc/self/fd can name later (checked: /proc
// may be missing), or -1.
int open_unnamed(int folder, char (&fd_path)[32]) {
    int fd = open_retrying(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    std::snprintf(fd_path, sizeof fd_path, "/proc/self/fd/%d", fd);
    struct stat by_path, by_fd;
    if (::stat(fd_path, &by_path) == 0 && ::fstat(fd, &by_fd) == 0 && by_path.st_dev == by_fd.st_dev &&
        by_path.st_ino == by_fd.st_ino)
        return fd;
    ::close(fd);
    errno = EOPNOTSUPP;
    return -1;
}

// A new hidden name in folder, made exclusively, or -1.
int open_hidden(int folder, char (&hidden)[32]) {
    static std::uint64_t state = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::snprintf(hidden, sizeof hidden, ".zet-%012llx.tmp",
                      static_cast<unsigned long long>(state >> 16));
        int fd = open_retrying(folder, hidden, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The errors of an O_TMPFILE open that mean the file system (or the kernel)
// has no unnamed files.
bool no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// 0666, or the permission bits of the file open on permissions_from, less the umask.
mode_t new_file_mode(int permissions_from) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t bits = 0666;
    struct stat info;
    if (permissions_from >= 0 && ::fstat(permissions_from, &info) == 0) bits = info.st_mode & 0777;
    return bits & ~mask;
}

// The hidden name takes the final one without replacing anything: a hard link
// (then the hidden name goes), or where the file system has none, a rename.
int link_hidden_name() {
    if (::linkat(output.folder, output.hidden, output.folder, output.name.c_str(), 0) == 0) return 0;
    if (errno == EEXIST) return -1;
    return ::renameat2(output.folder, output.hidden, output.folder, output.name.c_str(), RENAME_NOREPLACE);
}

// The output this run is making, when path names it: it reads as it is (empty),
// and the driver then refuses the run as one whose output is its input. -1
// when path names something else.
int reopen_created_output(const std::string& path) {
    if (!output_pending) return -1;
    auto [folder_part, final_name] = split_last(path);
    if (!same_ignoring_case(final_name, output.name)) return -1;
    struct stat folder, output_folder;
    std::string folder_path = folder_part.empty() ? "." : std::string(folder_part);
    if (::stat(folder_path.c_str(), &folder) != 0 || ::fstat(output.folder, &output_folder) != 0 ||
        folder.st_dev != output_folder.st_dev || folder.st_ino != output_folder.st_ino)
        return -1;
    return output.hidden[0] ? open_retrying(output.folder, output.hidden, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                            : open_retrying(AT_FDCWD, output.fd_path, O_RDONLY | O_CLOEXEC);
}

// The handler has been reset to the default on entry (SA_RESETHAND), and the
// signal stays blocked until it returns: raised again here, it then ends the
// process with its usual status.
extern "C" void drop_output_and_end(int signal_number) {
    drop_created_output();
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
    int fd = open_retrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = reopen_created_output(path);
        if (fd < 0) errno = ENOENT;
    }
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

CreatedFile create_output_file(std::string_view name, std::string_view as_typed) {
    drop_created_output();
    if (as_typed.size() != name.size()) as_typed = name;
    auto [folder_part, final_typed] = split_last(as_typed);
    std::string_view final_name = name.substr(folder_part.size());
    std::string folder_path = folder_part.empty() ? "." : std::string(folder_part);
    int folder = open_retrying(AT_FDCWD, folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return {CreateResult::failed, -1, errno};
    CreateResult refused = CreateResult::created;
    if (final_name.empty())  // "dir/" names the folder itself
        refused = CreateResult::exists;
    else if (exists_in_any_case(folder, final_name))
        refused = CreateResult::exists;
    if (refused != CreateResult::created) {
        ::close(folder);
        return {refused};
    }

    SignalsBlocked blocked;
    Output made;
    int fd = open_unnamed(folder, made.fd_path);
    if (fd < 0 && no_unnamed_files(errno)) {
        made.fd_path[0] = 0;
        fd = open_hidden(folder, made.hidden);
    }
    struct stat info;
    int own = fd < 0 || ::fstat(fd, &info) != 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) {
        int error = errno;
        if (fd >= 0) {
            if (made.hidden[0]) ::unlinkat(folder, made.hidden, 0);
            ::close(fd);
        }
        ::close(folder);
        return {error == EEXIST ? CreateResult::exists : CreateResult::failed, -1, error};
    }
    made.folder = folder;
    made.fd = own;
    if (made.fd_path[0]) std::snprintf(made.fd_path, sizeof made.fd_path, "/proc/self/fd/%d", own);
    made.name = final_name;
    made.device = info.st_dev;
    made.inode = info.st_ino;
    output = std::move(made);
    output_pending = 1;
    return {CreateResult::created, fd};
}

CreatedFile name_created_output(int permissions_from) {
    if (!output_pending) return {CreateResult::created};
    SignalsBlocked blocked;
    // A failure leaves the file as it was made: private (0600).
    ::fchmod(output.fd, new_file_mode(permissions_from));
    int named = output.hidden[0] ? link_hidden_name()
                                 : ::linkat(AT_FDCWD, output.fd_path, output.folder,
                                            output.name.c_str(), AT_SYMLINK_FOLLOW);
    int error = errno;
    drop_created_output();
    if (named == 0) return {CreateResult::created};
    return {error == EEXIST ? CreateResult::exists : CreateResult::failed, -1, error};
}

void drop_created_output() {
    if (!output_pending) return;
    output_pending = 0;
    if (output.hidden[0]) remove_hidden_name();
    ::close(output.fd);
    ::close(output.folder);
}

void guard_created_output() {
    sigemptyset(&guarded_signals);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        bool unguarded = false;
        for (int other : unguarded_signals) unguarded = unguarded || signal_number == other;
        // The C library refuses the signals it keeps for itself.
        struct sigaction current {};
        if (unguarded || ::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        sigaddset(&guarded_signals, signal_number);
    }
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (!sigismember(&guarded_signals, signal_number)) continue;
        struct sigaction action {};
        action.sa_handler = drop_output_and_end;
        action.sa_mask = guarded_signals;
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
    guarded = true;
    // Beyond the limit, write() then fails with EFBIG: a write failure.
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction pipe {};
    pipe_ends_run = ::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler != SIG_IGN;
    ::signal(SIGPIPE, SIG_IGN);
}

void end_if_pipe_broken(int error) {
    if (error != EPIPE || !pipe_ends_run) return;
    drop_created_output();
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    ::raise(SIGPIPE);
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

// O_EXCL: the unnamed file can never be given a name. Where the file system has
// no unnamed files, the name of a new file goes at once.
std::FILE* open_private_temp_file() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    int fd = open_retrying(AT_FDCWD, folder, O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && no_unnamed_files(errno)) {
        std::string pattern = joined(folder, "zet-XXXXXX");
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0 && ::unlink(pattern.c_str()) != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) ::close(fd);
    return file;
}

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
