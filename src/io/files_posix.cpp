#include "io/files.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zet::io {
namespace {

char fold_case(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_case(a[i]) != fold_case(b[i])) return false;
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

std::optional<int> open_input_file(std::string_view name) {
    std::string path = resolve_path(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

CreatedFile create_output_file(std::string_view name) {
    auto [directory_part, final_name] = split_last(name);
    std::string directory = resolve_path(directory_part);
    if (final_name.empty())  // "dir/" names the directory itself
        return {exists_exactly(directory) ? CreateResult::exists : CreateResult::failed};
    std::string path = joined(directory, final_name);
    if (exists_exactly(path) || find_entry(directory, final_name)) return {CreateResult::exists};
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return {CreateResult::created, fd};
    return {errno == EEXIST ? CreateResult::exists : CreateResult::failed};
}

std::FILE* open_private_temp_file() { return std::tmpfile(); }

bool diagnostic_is_terminal() { return ::isatty(2) == 1; }

}  // namespace zet::io
