// Preloaded into zet by the end-to-end tests: close() of a descriptor open for
// writing only (the output file) closes it and fails with EIO, as a close on a
// network file system can when the last bytes do not reach the server.

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int close(int fd) {
    static auto real_close = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    bool output = fd > 2 && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY;
    int result = real_close(fd);
    if (result != 0 || !output) return result;
    errno = EIO;
    return -1;
}
