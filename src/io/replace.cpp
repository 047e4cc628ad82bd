/*
 * Reads open files from their start, either a short head or two files side by side until they
 * differ or end. Both ways move the descriptors' offsets, and the comparison works in two static
 * buffers, so two comparisons must not overlap.
 */
#include "io/replace.h"

#include <cstring>

#include "io/system_io.h"

#ifdef _WIN32
#include <io.h>
#define ZET_SEEK _lseeki64
#else
#include <unistd.h>
#define ZET_SEEK ::lseek
#endif

namespace zet::io {
namespace {

constexpr std::size_t compare_block = 64 * 1024;
std::uint8_t first_block[compare_block];
std::uint8_t second_block[compare_block];

bool rewind(int fd) { return ZET_SEEK(fd, 0, SEEK_SET) == 0; }

// Fills the buffer unless the file ends first: how many, -1 on an error.
std::ptrdiff_t read_full(int fd, std::uint8_t* buffer, std::size_t count) {
    std::size_t stored = 0;
    while (stored < count) {
        auto got = read_retrying(fd, buffer + stored, count - stored);
        if (got < 0) return -1;
        if (got == 0) break;
        stored += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(stored);
}

}  // namespace

std::ptrdiff_t read_head(int fd, std::uint8_t* buffer, std::size_t count) {
    if (!rewind(fd)) return -1;
    std::ptrdiff_t got = read_full(fd, buffer, count);
    // Runs after a failed read too; a failed rewind gives -1 even when the bytes were read.
    return rewind(fd) ? got : -1;
}

std::optional<bool> same_bytes(int first, int second) {
    if (!rewind(first) || !rewind(second)) return std::nullopt;
    for (;;) {
        std::ptrdiff_t a = read_full(first, first_block, compare_block);
        std::ptrdiff_t b = read_full(second, second_block, compare_block);
        if (a < 0 || b < 0) return std::nullopt;
        // Short reads are already joined, so unequal counts mean unequal lengths: 65536 against
        // 100 ends here before memcmp.
        if (a != b || std::memcmp(first_block, second_block, static_cast<std::size_t>(a)) != 0)
            return false;
        if (a == 0) return true;
    }
}

}  // namespace zet::io
