#include "foundation/os/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace tarrowen::os {

bool sync_file(FileHandle file) {
    return fsync(file) == 0;
}

u32 replace_file(const char *from, const char *to) {
    return rename(from, to) == 0 ? 0 : u32(errno);
}

} // namespace tarrowen::os
