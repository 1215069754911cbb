/*
 * Wraps fsync, rename and link, with a byte copy as the fallback where no hard link can be made.
 * Renaming does not flush anything: a caller that needs the new file to survive a power loss calls
 * sync_file before replace_file and sync_directory on the folder after it.
 */
#include "foundation/os/replace_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

u32 copy_file(const char *from, const char *to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return u32(errno);
    // O_EXCL refuses an existing `to` with EEXIST, so the unlink below only removes a file made
    // here.
    const int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const u32 error = u32(errno);
        close(in);
        return error;
    }
    u32 error = 0;
    char buffer[16384];
    for (u64 at = 0;;) {
        // A result of 0 means either the end or an error; clearing errno first tells them apart.
        errno = 0;
        const u32 n = read_file(in, at, buffer, sizeof buffer);
        if (n == 0) { // the end, or a read error that errno names
            error = u32(errno);
            break;
        }
        if (write_file(out, buffer, n) != n) {
            error = errno ? u32(errno) : u32(EIO);
            break;
        }
        at += n;
    }
    if (error == 0 && !sync_file(out)) error = u32(errno);
    close(in);
    // Closing can report a late write error; an earlier error takes precedence.
    if (close(out) != 0 && error == 0) error = u32(errno);
    if (error) unlink(to);
    return error;
}

} // namespace

bool sync_file(FileHandle file) {
    return fsync(file) == 0;
}

bool sync_directory(const char *path) {
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool synced = fsync(folder) == 0;
    close(folder);
    return synced;
}

u32 replace_file(const char *from, const char *to) {
    return rename(from, to) == 0 ? 0 : u32(errno);
}

u32 keep_file_as(const char *from, const char *to) {
    if (link(from, to) == 0) return 0;
    // File systems without hard links (some network and FAT mounts) say so with one of these.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return u32(errno);
    return copy_file(from, to);
}

void ignore_file_size_signal() {
    signal(SIGXFSZ, SIG_IGN);
}

} // namespace tarrowen::os
