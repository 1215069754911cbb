#pragma once

#include "foundation/collection/btree_map.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/network/file_system.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

// Real files below a root directory. Every path is joined to the root; an empty root takes paths
// as they stand (relative to the working directory, or absolute).
//
// A confined client serves paths that come from data or scripts: it refuses absolute paths and
// ".." components, so that such a path cannot reach a file outside its root.
class FileClient : public FileSystem {
public:
    explicit FileClient(const char *root, bool confined = false);
    ~FileClient() override;

    bool exists(const char *path) override;
    void entries(const char *path, Array<Entry> &out) override;
    void path_entries(const char *path, Array<Entry> &out) override;
    FileResult<u64> last_modified_time(const char *path) override;
    FileResult<bool> is_directory(const char *path) override;
    FileResult<u64> size(const char *path) override;
    InputBufferResult open_input(const char *path, Allocator &a, bool read_ahead) override;
    InputBufferResult open_input(const char *path, Allocator &a) override;
    DiskFileResult open_input(const char *path) override;
    void make_file(const char *path) override;
    void make_directory(const char *path) override;
    // Remembers the paths it has made, so that writers may call it before every file.
    void make_tree(const char *path) override;
    void remove_file(const char *path) override;
    void remove_directory(const char *path) override;
    const char *rename(const char *from, const char *to) override;
    OutputBufferResult open_output(const char *path, Allocator &a, bool append, bool exclusive) override;
    DiskFileResult open_output(const char *path) override;
    // A refused path gives an empty string.
    DynamicString full_path(const char *path, Allocator *a) override;

    ChildAllocator allocator; // "file_system"
    DynamicString root;
    bool confined;
    // Paths given to make_tree that exist; only make_tree uses it, under `lock`.
    BTreeMap<DynamicString, BTreeNoValue, StringLess> made_trees;
    Mutex lock;

private:
    // Null when the path may be used; else the error, which is logged.
    const char *refusal(const char *path);
};

} // namespace tarrowen
