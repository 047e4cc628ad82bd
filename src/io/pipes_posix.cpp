#include "io/pipes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zet::io {

void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ  // Linux; other systems keep their own size
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    if (::fcntl(fd, F_GETPIPE_SZ) >= wide_pipe_bytes) return;
    (void)::fcntl(fd, F_SETPIPE_SZ, wide_pipe_bytes);  // refused: the pipe stays as it was
#else
    (void)fd;
#endif
}

}  // namespace zet::io
