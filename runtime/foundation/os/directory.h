#pragma once

#include "foundation/types.h"

// Files and directories by path. Paths are UTF-8 as the engine keeps them; the system takes the
// bytes unchanged. Failing calls leave errno for the caller.
namespace tarrowen::os {

// What the engine's directory entries and queries report about a path.
struct FileAttributes {
    u64 size;            // 0 for directories
    u64 last_write_time; // 100-ns ticks since 1601-01-01 UTC
    bool is_directory;
};

// Follows symbolic links. False when nothing (reachable) is at the path.
bool file_attributes(const char *path, FileAttributes &out);
bool path_exists(const char *path);

// A directory being listed. Entries come in the system's order, "." and ".." included.
struct DirectoryListing {
    void *stream;
};
bool open_directory(const char *path, DirectoryListing &listing);
// The next entry; `name` stays valid until the next call. False at the end.
bool next_directory_entry(DirectoryListing &listing, const char *&name, FileAttributes &attributes);
void close_directory(DirectoryListing &listing);

// Creates an empty file when none exists; an existing file is left as it is.
bool make_file(const char *path);
bool make_directory(const char *path);
bool remove_file(const char *path);
// Only an empty directory.
bool remove_directory(const char *path);
// Moves a file or directory; fails with EEXIST when something is at the target already.
// Returns 0 or the error.
u32 move_file(const char *from, const char *to);

// The directory for temporary files, with a trailing '/'.
const char *temp_directory();

} // namespace tarrowen::os
