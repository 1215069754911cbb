#include "wendralruntime/kernel/osfile.h"

#include <sys/stat.h>

namespace Ostra::Os {

bool GetFileTimesAndSize(const char *path, i64 &modifyTime, i64 &accessTime, i64 &size) {
    struct stat s;
    if (!path || stat(path, &s) != 0) return false;
    modifyTime = i64(s.st_mtime);
    accessTime = i64(s.st_atime);
    size = i64(s.st_size);
    return true;
}

} // namespace Ostra::Os
