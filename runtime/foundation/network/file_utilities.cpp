/*
 * Builds directory creation, copying and searching out of the basic `FileSystem` calls, so they
 * work on any implementation. Path work uses stack memory in each call, and the two recursive
 * functions take a fresh block per level.
 */
#include "foundation/network/file_utilities.h"

#include "foundation/memory/temp_allocator.h"

#include <cstring>

namespace tarrowen {

namespace {

// Everything before the last separator; empty when there is none.
DynamicString parent_of(const char *path, Allocator &a) {
    DynamicString parent(a, path);
    u32 n = parent.length();
    while (n > 0 && parent[n - 1] != '/' && parent[n - 1] != '\\')
        --n;
    // `n` is one past the last separator, which is dropped too: "a/b/c.txt" stops at 4 and leaves
    // "a/b". Both "c.txt" and "/x" leave an empty parent.
    parent.set_length(n > 0 ? n - 1 : 0);
    return parent;
}

} // namespace

// Works from the top down: the parent is made before the directory itself. The recursion ends at a
// path that exists or has no parent.
void make_directories(FileSystem &fs, const char *path) {
    if (fs.exists(path)) return;
    TempAllocator256 temp;
    DynamicString parent = parent_of(path, temp);
    if (!parent.empty()) make_directories(fs, parent.c_str());
    fs.make_directory(path);
}

void make_parent_directories(FileSystem &fs, const char *file_path) {
    TempAllocator256 temp;
    make_directories(fs, parent_of(file_path, temp).c_str());
}

void copy_stream(InputBuffer &in, OutputBuffer &out) {
    // The comparison keeps the unsigned subtraction from wrapping when the position is already
    // past the size.
    u64 left = in.size > in.stream_position() ? in.size - in.stream_position() : 0;
    while (left > 0) {
        if (in.available() == 0 && in.refill(1) == 0) break; // the data ended early
        if (out.room() == 0) out.flush();
        // A round copies the smallest of three amounts: with 64 bytes available, room for 4 and 10
        // left, it copies 4 and leaves 6.
        u64 n = in.available();
        if (n > out.room()) n = out.room();
        if (n > left) n = left;
        memcpy(out.cursor, in.cursor, n);
        in.cursor += n;
        out.cursor += n;
        left -= n;
    }
}

void copy_file(FileSystem &source_fs, const char *source, FileSystem &destination_fs,
               const char *destination) {
    // Declared before the streams, which take their memory from it, so that they are released
    // first.
    TempAllocator256 temp;
    InputBufferResult in = source_fs.open_input(source, temp, false);
    if (in.error) return;
    OutputBufferResult out = destination_fs.open_output(destination, temp, false, false);
    if (out.error) return;
    copy_stream(*in.buffer, *out.buffer);
    // Releasing the output writes its last block and closes both files.
}

void find_files(FileSystem &fs, const char *base, const char *sub_path, FileFilter &file_filter,
                FileFilter &directory_filter, Array<FileSystem::Entry> &out) {
    TempAllocator256 temp;
    Array<FileSystem::Entry> listed(temp);
    fs.entries(path::join(base, sub_path, temp).c_str(), listed);
    for (const FileSystem::Entry &e : listed) {
        DynamicString name = path::join(sub_path, e.name.c_str(), temp);
        if (!e.is_directory) {
            if (!file_filter.accept(sub_path, e.name.c_str())) continue;
            out.resize(out.size() + 1);
            FileSystem::Entry &found = out.back();
            found.name = name;
            found.size = e.size;
            found.is_directory = false;
            found.last_modified = e.last_modified;
        } else if (directory_filter.accept(sub_path, e.name.c_str())) {
            // `base` stays the same and only the sub path grows: base "data" with "ui" lists
            // "data/ui" and reports "ui/a.png". A refused directory hides everything below it.
            find_files(fs, base, name.c_str(), file_filter, directory_filter, out);
        }
    }
}

} // namespace tarrowen
