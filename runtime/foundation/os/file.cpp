#include "foundation/os/file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tarrowen::os {

u32 read_file(FileHandle file, u64 offset, void *destination, u32 size) {
    u32 done = 0;
    while (done < size) {
        // A single call may return less than asked (signals, very large requests).
        ssize_t n = pread(file, static_cast<char *>(destination) + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += u32(n);
    }
    return done;
}

u32 write_file(FileHandle file, const void *source, u32 size) {
    u32 done = 0;
    while (done < size) {
        ssize_t n = write(file, static_cast<const char *>(source) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            errno = ENOSPC;
            break;
        }
        done += u32(n);
    }
    return done;
}

u64 file_pointer(FileHandle file) {
    off_t at = lseek(file, 0, SEEK_CUR);
    return at < 0 ? 0 : u64(at);
}

bool set_file_pointer(FileHandle file, u64 offset) {
    return lseek(file, off_t(offset), SEEK_SET) >= 0;
}

bool file_size(FileHandle file, u64 &size) {
    struct stat s;
    if (fstat(file, &s) != 0) return false;
    size = u64(s.st_size);
    return true;
}

bool close_file(FileHandle file) {
    // The descriptor is gone even when close reports EINTR; retrying could close another file.
    return close(file) == 0;
}

} // namespace tarrowen::os
