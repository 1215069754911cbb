/*
 * Wraps the system's file calls for querying, listing, creating, removing and moving. Single-path
 * queries and listings share `attributes_of`, which also converts file times to a count from 1601.
 * A listing is opened, stepped until it returns false and then closed, with its stream held in the
 * caller's DirectoryListing.
 */
#include "foundation/os/directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
const u64 UNIX_EPOCH_IN_FILETIME_SECONDS = 11644473600ull;

FileAttributes attributes_of(const struct stat &s) {
    FileAttributes a;
    a.is_directory = S_ISDIR(s.st_mode);
    a.size = a.is_directory ? 0 : u64(s.st_size);
    // Counts units of 100 nanoseconds: 500 nanoseconds after the start of 1970 gives
    // 116444736000000005.
    a.last_write_time =
        (u64(s.st_mtim.tv_sec) + UNIX_EPOCH_IN_FILETIME_SECONDS) * 10000000ull + u64(s.st_mtim.tv_nsec) / 100;
    return a;
}

} // namespace

bool file_attributes(const char *path, FileAttributes &out) {
    struct stat s;
    if (stat(path, &s) != 0) return false;
    out = attributes_of(s);
    return true;
}

bool path_exists(const char *path) {
    struct stat s;
    return stat(path, &s) == 0;
}

bool open_directory(const char *path, DirectoryListing &listing) {
    listing.stream = opendir(path);
    return listing.stream != nullptr;
}

bool next_directory_entry(DirectoryListing &listing, const char *&name, FileAttributes &attributes) {
    DIR *dir = static_cast<DIR *>(listing.stream);
    struct dirent *e = readdir(dir);
    if (!e) return false;
    // The text belongs to the stream and lasts only until the next read or the close. "." and ".."
    // are passed on too.
    name = e->d_name;
    struct stat s;
    // A link whose target is gone is still listed, with the link's own attributes.
    if (fstatat(dirfd(dir), e->d_name, &s, 0) == 0 ||
        fstatat(dirfd(dir), e->d_name, &s, AT_SYMLINK_NOFOLLOW) == 0)
        attributes = attributes_of(s);
    else
        attributes = {0, 0, e->d_type == DT_DIR};
    return true;
}

void close_directory(DirectoryListing &listing) {
    if (listing.stream) closedir(static_cast<DIR *>(listing.stream));
    listing.stream = nullptr;
}

bool make_file(const char *path) {
    // Neither exclusive nor truncating, so an existing file counts as success and keeps its
    // content.
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool make_directory(const char *path) {
    return mkdir(path, 0777) == 0;
}

bool remove_file(const char *path) {
    return unlink(path) == 0;
}

bool remove_directory(const char *path) {
    return rmdir(path) == 0;
}

u32 move_file(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These two can mean that the flag is unsupported. Other errors, such as EEXIST, go straight
    // to the caller.
    if (errno != EINVAL && errno != ENOSYS) return u32(errno);
    // A file system without the no-replace flag: a hard link fails when the target exists, and
    // the old name goes once the new one is there. Directories cannot be moved this way.
    if (link(from, to) != 0) return u32(errno);
    unlink(from);
    return 0;
}

const char *temp_directory() {
    static char path[4096];
    static const char *made = [] {
        const char *dir = getenv("TMPDIR");
        // The two spare bytes are for the added slash and the terminator.
        if (!dir || !dir[0] || strlen(dir) + 2 > sizeof path) dir = "/tmp";
        snprintf(path, sizeof path, dir[strlen(dir) - 1] == '/' ? "%s" : "%s/", dir);
        return path;
    }();
    return made;
}

} // namespace tarrowen::os
