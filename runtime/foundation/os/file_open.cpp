#include "foundation/os/file_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

// Takes the share lock without waiting; the caller decides whether to try again.
FileHandle locked(int fd, int operation, u32 &error) {
    while (flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        error = u32(errno);
        close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

} // namespace

FileHandle open_file_for_input(const char *path, u32 &error) {
    // Without waiting: opening a FIFO for reading would block until some writer came along.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = u32(errno);
        return INVALID_FILE_HANDLE;
    }
    struct stat s;
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        error = fstat(fd, &s) == 0 && S_ISDIR(s.st_mode) ? u32(EISDIR) : u32(NOT_REGULAR_FILE);
        close(fd);
        return INVALID_FILE_HANDLE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd = locked(fd, LOCK_SH, error);
    if (fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

FileHandle open_file_for_output(const char *path, bool append, u32 &error) {
    // Not O_TRUNC: the file may be emptied only after the lock says nobody else has it open.
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = u32(errno);
        return INVALID_FILE_HANDLE;
    }
    fd = locked(fd, LOCK_EX, error);
    if (fd >= 0 && !append && ftruncate(fd, 0) != 0) {
        error = u32(errno);
        close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

bool is_sharing_violation(u32 error) {
    return error == EWOULDBLOCK;
}

bool is_not_regular_file(u32 error) {
    return error == NOT_REGULAR_FILE;
}

bool is_file_not_found(u32 error) {
    return error == ENOENT;
}

} // namespace tarrowen::os
