/*
 * Reads the id up to its first blank or line end and returns the size it needs even when nothing
 * was written, so a caller can ask with a capacity of 0 first.
 */
#include "foundation/os/machine_id.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarrowen::os {

u32 machine_id(char *out, u32 capacity) {
    int fd = open("/etc/machine-id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // The id is one short line; anything longer is not an id.
    char text[128];
    ssize_t n;
    do {
        n = read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) return 0;
    u32 length = 0;
    while (length < u32(n) && text[length] != '\n' && text[length] != '\r' && text[length] != ' ' &&
           text[length] != 0)
        ++length;
    if (length == 0 || length == u32(sizeof text - 1)) return 0;
    if (length + 1 <= capacity) {
        memcpy(out, text, length);
        out[length] = 0;
    }
    // 32 digits give 33, whether or not they were copied.
    return length + 1;
}

} // namespace tarrowen::os
