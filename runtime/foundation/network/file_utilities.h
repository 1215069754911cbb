#pragma once

#include "foundation/network/file_system.h"

namespace tarrowen {

// Chooses what `find_files` takes: asked with the directory being listed (relative to the
// search's base) and the item's own name.
class FileFilter {
public:
    virtual ~FileFilter() {}
    virtual bool accept(const char *directory, const char *name) = 0;
};

// Creates the directory and its missing ancestors. Reports nothing: a directory that cannot be
// made leaves the ones below it unmade, and the later open fails with its own message.
void make_directories(FileSystem &fs, const char *path);
// The directories that lead to a file (the part of the path before its last separator).
void make_parent_directories(FileSystem &fs, const char *file_path);

// Copies what the input still holds, from its stream position to its end. The output is not
// flushed at the end.
void copy_stream(InputBuffer &in, OutputBuffer &out);
// Creates or truncates the destination and copies the source into it. A source that cannot be
// opened leaves the destination untouched; the failing open logs.
void copy_file(FileSystem &source_fs, const char *source, FileSystem &destination_fs,
               const char *destination);

// Appends every file below base/sub_path that `file_filter` accepts, descending into the
// directories that `directory_filter` accepts, depth first in listing order. Names are relative
// to the base; directories themselves are not added.
void find_files(FileSystem &fs, const char *base, const char *sub_path, FileFilter &file_filter,
                FileFilter &directory_filter, Array<FileSystem::Entry> &out);

} // namespace tarrowen
