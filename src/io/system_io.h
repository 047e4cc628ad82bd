#pragma once
// The read(2) and write(2) calls of the streams and of the temporary file.
//
// The short-I/O build (ZET_SHORT_IO=N) makes each call move a pseudo-random 1
// to N bytes, never more than asked, as pipes and terminals may: the tests then
// run every loop over reads and writes that stop short. The sequence is the
// same on every run, so a failure repeats.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace zet::io {

#ifdef ZET_SHORT_IO
inline std::uint64_t short_io_state = 0x9e3779b97f4a7c15;

inline std::size_t short_count(std::size_t count) {
    short_io_state ^= short_io_state << 13;  // xorshift64
    short_io_state ^= short_io_state >> 7;
    short_io_state ^= short_io_state << 17;
    std::size_t most = 1 + static_cast<std::size_t>(short_io_state % ZET_SHORT_IO);
    return count < most ? count : most;
}
#else
inline std::size_t short_count(std::size_t count) { return count; }
#endif

inline ssize_t read_some(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, short_count(count));
}

inline ssize_t write_some(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, short_count(count));
}

// read_some, again while a signal interrupts it: the count read, 0 at the end,
// -1 on an error.
inline ssize_t read_retrying(int fd, void* buffer, std::size_t count) {
    ssize_t got;
    do {
        got = read_some(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Writes all count bytes, in as many writes as it takes; false on an error.
inline bool write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t written = write_some(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;  // no errno of an earlier call
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace zet::io
