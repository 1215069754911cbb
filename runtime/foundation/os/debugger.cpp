#include "foundation/os/debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarrowen::os {

bool is_debugger_present() {
    // The kernel names the tracer in the process status; 0 when there is none.
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    const char *tracer = strstr(text, "TracerPid:");
    return tracer && atoi(tracer + 10) != 0;
}

} // namespace tarrowen::os
