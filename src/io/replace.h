#pragma once
// Replacing a file by its conversion, for --in-place: the platform's part.
//
// A replacement is a new file in the original's folder, created exclusively and
// readable by its owner alone until it is complete, then given the original's
// permission bits (owner and group are given at once), flushed to disk and
// renamed over the original in one step. A failure anywhere leaves the original
// as it was. Built from replace_posix.cpp or replace_windows.cpp; replace.cpp
// holds what both share.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zet::io {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

enum class Found {
    file,         // a regular file with one link: it can be replaced
    missing,      // nothing of that name, or a dangling symbolic link
    folder,
    not_regular,  // a device, a FIFO, a socket
    linked,       // a regular file with more than one hard link
};

// What a name reaches, and what its replacement must keep.
struct Original {
    Found found = Found::missing;
    std::string path;  // the file itself: for a symbolic link, the file it points to
    FileId id;
    std::uint64_t size = 0;
    std::uint64_t links = 0;
    std::uint32_t mode = 0;  // permission and set-id bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::int64_t access_time[2] = {0, 0};  // seconds, nanoseconds
    std::int64_t modify_time[2] = {0, 0};
};

// Finds name as an input name is found: a file named exactly as_typed first,
// then name without regard to case; symbolic links are followed to their file.
Original find_original(std::string_view name, std::string_view as_typed);

// A descriptor open for reading on the original, or nothing when it cannot be
// opened or is no longer the file found.
std::optional<int> open_original(const Original& original);

enum class Made { created, owner_lost, failed };
struct Replacement {
    Made made = Made::failed;
    int fd = -1;  // open for writing
    std::string path;
    FileId id;
};

// A new file in the original's folder, with the original's owner and group
// (owner_lost, and no file, when they cannot be given). Until it is renamed or
// removed, a signal that ends the run removes it.
Replacement create_replacement(const Original& original);

// Gives the replacement the original's permission bits and, with keep_date,
// its access and modification times. With flush_each, also flushes it to disk.
bool finish_replacement(int fd, const Original& original, bool keep_date);

// Whether each replacement is flushed by itself (finish_replacement) or a
// group of them at once (flush_replacements): a flush per file waits for the
// disk once per file, a group's flush once for all (docs/benchmarks.md).
extern const bool flush_each;
// The most replacements that wait for one flush: the signal handlers' list.
inline constexpr std::size_t most_waiting = 1024;

// Flushes the file systems that hold the given replacements; false when the
// data may not have reached the disk.
bool flush_replacements(const std::vector<std::string>& paths);

// Renames the replacement over the original; on failure it is removed.
bool put_in_place(const std::string& replacement, const std::string& original);

// Removes a replacement that will not be used.
void remove_replacement(const std::string& path);

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE (Ctrl-C, Ctrl-Break and closing
// the console on Windows) remove every replacement not yet renamed before they
// end the process; signals the caller left ignored stay ignored.
void guard_replacements();

// Up to count bytes from the start of fd, then back to the start: how many, or
// -1 on a read error.
std::ptrdiff_t read_head(int fd, std::uint8_t* buffer, std::size_t count);

// The size of the file open on fd.
std::optional<std::uint64_t> size_of(int fd);

// Whether the files open on first and second hold the same bytes, read from
// the start of each; nothing on a read error.
std::optional<bool> same_bytes(int first, int second);

}  // namespace zet::io
