#include "io/replace.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "io/files.h"

namespace zet::io {
namespace {

// The replacements not yet renamed, as the signal handlers see them: a slot
// holds a name or null, and changes only while the signals are blocked.
std::array<std::string, most_waiting> waiting_paths;
std::array<const char* volatile, most_waiting> waiting_names{};

// The signals that remove the replacements: those that guard_created_output()
// guards (they have its handler by now), and at least these.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
sigset_t guarded_signals;

struct SignalsBlocked {
    sigset_t before;
    SignalsBlocked() { sigprocmask(SIG_BLOCK, &guarded_signals, &before); }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
};

// Called with the signals blocked. False when every slot is taken.
bool remember(const std::string& path) {
    for (std::size_t slot = 0; slot < most_waiting; ++slot) {
        if (waiting_names[slot]) continue;
        waiting_paths[slot] = path;
        waiting_names[slot] = waiting_paths[slot].c_str();
        return true;
    }
    return false;
}

void forget(const std::string& path) {
    for (std::size_t slot = 0; slot < most_waiting; ++slot)
        if (waiting_names[slot] && waiting_paths[slot] == path) waiting_names[slot] = nullptr;
}

// The handler has been reset to the default on entry (SA_RESETHAND): raised
// again, the signal ends the process with its usual status.
extern "C" void remove_replacements_and_end(int signal_number) {
    for (const char* volatile& name : waiting_names) {
        if (name) ::unlink(name);
        name = nullptr;
    }
    ::raise(signal_number);
}

FileId id_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// As an input name: a file (not a folder) named exactly as typed wins.
std::string path_for(std::string_view name, std::string_view as_typed) {
    struct stat info;
    std::string typed(as_typed);
    if (!typed.empty() && ::stat(typed.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return typed;
    return resolve_path(name);
}

}  // namespace

const bool flush_each = false;

Original find_original(std::string_view name, std::string_view as_typed) {
    Original original;
    original.path = path_for(name, as_typed);
    struct stat info;
    if (::lstat(original.path.c_str(), &info) != 0) return original;
    if (S_ISLNK(info.st_mode)) {
        char* target = ::realpath(original.path.c_str(), nullptr);
        if (!target) return original;
        original.path = target;
        std::free(target);
        if (::stat(original.path.c_str(), &info) != 0) return original;
    }
    original.id = id_of(info);
    original.size = static_cast<std::uint64_t>(info.st_size);
    original.links = static_cast<std::uint64_t>(info.st_nlink);
    original.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    original.owner = static_cast<std::uint32_t>(info.st_uid);
    original.group = static_cast<std::uint32_t>(info.st_gid);
    original.access_time[0] = info.st_atim.tv_sec;
    original.access_time[1] = info.st_atim.tv_nsec;
    original.modify_time[0] = info.st_mtim.tv_sec;
    original.modify_time[1] = info.st_mtim.tv_nsec;
    if (S_ISDIR(info.st_mode)) {
        original.found = Found::folder;
    } else if (!S_ISREG(info.st_mode)) {
        original.found = Found::not_regular;
    } else if (info.st_nlink > 1) {
        original.found = Found::linked;
    } else {
        original.found = Found::file;
    }
    return original;
}

// O_NONBLOCK: a FIFO put in the file's place since it was found does not hang
// the open; the fstat then refuses it.
std::optional<int> open_original(const Original& original) {
    int fd;
    do {
        fd = ::open(original.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || id_of(info) != original.id) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

Replacement create_replacement(const Original& original) {
    std::string pattern = folder_of(original.path) + "/.zet-XXXXXX";
    Replacement replacement;
    {
        SignalsBlocked blocked;
        // mkostemp: O_EXCL and mode 0600, so nobody else reads it before its
        // permission bits are given at the end.
        int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return replacement;
        if (!remember(pattern)) {
            ::close(fd);
            ::unlink(pattern.c_str());
            return replacement;
        }
        replacement.fd = fd;
        replacement.path = pattern;
    }
    struct stat info;
    bool made = ::fstat(replacement.fd, &info) == 0;
    if (made) replacement.id = id_of(info);
    bool same_owner = made && info.st_uid == original.owner && info.st_gid == original.group;
    if (made && !same_owner && ::fchown(replacement.fd, original.owner, original.group) != 0) {
        ::close(replacement.fd);
        remove_replacement(replacement.path);
        Replacement lost;
        lost.made = Made::owner_lost;
        return lost;
    }
    if (!made) {
        ::close(replacement.fd);
        remove_replacement(replacement.path);
        return {};
    }
    replacement.made = Made::created;
    return replacement;
}

// The mode goes last: a change of owner clears the set-id bits.
bool finish_replacement(int fd, const Original& original, bool keep_date) {
    if (::fchmod(fd, static_cast<mode_t>(original.mode)) != 0) return false;
    if (keep_date) {
        auto time_of = [](const std::int64_t (&time)[2]) {
            return timespec{static_cast<time_t>(time[0]), static_cast<long>(time[1])};
        };
        struct timespec times[2] = {time_of(original.access_time), time_of(original.modify_time)};
        if (::futimens(fd, times) != 0) return false;
    }
    return !flush_each || ::fsync(fd) == 0;
}

// One syncfs per file system: it waits for the data of every file there.
bool flush_replacements(const std::vector<std::string>& paths) {
    if (flush_each) return true;
    std::set<std::uint64_t> flushed;
    for (const std::string& path : paths) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) return false;
        if (!flushed.insert(static_cast<std::uint64_t>(info.st_dev)).second) continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        bool synced = ::syncfs(fd) == 0;
        ::close(fd);
        if (!synced) return false;
    }
    return true;
}

bool put_in_place(const std::string& replacement, const std::string& original) {
    SignalsBlocked blocked;
    bool renamed = ::rename(replacement.c_str(), original.c_str()) == 0;
    int reason = errno;
    if (!renamed) ::unlink(replacement.c_str());
    forget(replacement);
    errno = reason;  // the rename's, for the message
    return renamed;
}

void remove_replacement(const std::string& path) {
    SignalsBlocked blocked;
    ::unlink(path.c_str());
    forget(path);
}

void guard_replacements() {
    sigemptyset(&guarded_signals);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0) continue;
        bool handled = current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        bool ending = current.sa_handler == SIG_DFL &&
                      std::find(std::begin(ending_signals), std::end(ending_signals),
                                signal_number) != std::end(ending_signals);
        if (handled || ending) sigaddset(&guarded_signals, signal_number);
    }
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (!sigismember(&guarded_signals, signal_number)) continue;
        struct sigaction action {};
        action.sa_handler = remove_replacements_and_end;
        action.sa_mask = guarded_signals;
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);  // beyond the limit write() fails with EFBIG: a write failure
}

std::optional<std::uint64_t> size_of(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace zet::io
