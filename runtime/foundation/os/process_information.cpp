#include "foundation/os/process_information.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarrowen::os {

bool read_command_line(Array<char> &out) {
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    close(fd);
    // The last argument is terminated too, unless the process rewrote its arguments.
    if (!out.empty() && out.back() != 0) out.push_back(0);
    return true;
}

u32 current_process_id() {
    return u32(getpid());
}

} // namespace tarrowen::os
