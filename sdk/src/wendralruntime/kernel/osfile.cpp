/*
 * Wraps POSIX calls on files and folders, turning a null path or a failed call into false or
 * PathType_None. Listing a folder hands each entry to a callback while the directory stream is
 * open, then closes the stream.
 */
#include "wendralruntime/kernel/osfile.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostra::Os {

bool GetFileTimesAndSize(const char *path, i64 &modifyTime, i64 &accessTime, i64 &size) {
    struct stat s;
    if (!path || stat(path, &s) != 0) return false;
    modifyTime = i64(s.st_mtime);
    accessTime = i64(s.st_atime);
    size = i64(s.st_size);
    return true;
}

PathType GetPathType(const char *path) {
    struct stat s;
    // stat follows symbolic links, so a link is reported as its target and a dangling one as None.
    if (!path || stat(path, &s) != 0) return PathType_None;
    if (S_ISDIR(s.st_mode)) return PathType_Directory;
    if (S_ISREG(s.st_mode)) return PathType_File;
    return PathType_None;
}

bool MakeDirectory(const char *path) {
    return path && mkdir(path, 0777) == 0;
}

bool RemoveDirectory(const char *path) {
    return path && rmdir(path) == 0;
}

bool RemoveFile(const char *path) {
    return path && unlink(path) == 0;
}

bool GetCurrentDirectory(char *buffer, u32 size) {
    return buffer && size > 0 && getcwd(buffer, size) != nullptr;
}

bool ListDirectory(const char *folder, DirectoryVisitor visit, void *context) {
    DIR *dir = folder ? opendir(folder) : nullptr;
    if (!dir) return false;
    const int fd = dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on failure. Only errno tells them apart, so it
        // is cleared before each call, after the visitor may have set it.
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry) break;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Some file systems leave the type out, and a link counts as what it points at.
            struct stat s;
            isDirectory = fstatat(fd, entry->d_name, &s, 0) == 0 && S_ISDIR(s.st_mode);
        }
        visit(entry->d_name, isDirectory, context);
    }
    // Read before closedir, which may change errno.
    const bool complete = errno == 0;
    closedir(dir);
    return complete;
}

} // namespace Ostra::Os
