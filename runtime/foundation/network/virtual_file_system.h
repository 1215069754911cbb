#pragma once

#include "foundation/network/file_client.h"

namespace tarrowen {

// The application's file system: a file client with an empty root behind the interface, so that
// paths are taken relative to the working directory or as absolute paths.
class VirtualFileSystem : public FileSystem {
public:
    VirtualFileSystem();
    ~VirtualFileSystem() override;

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
    void make_tree(const char *path) override;
    void remove_file(const char *path) override;
    void remove_directory(const char *path) override;
    const char *rename(const char *from, const char *to) override;
    OutputBufferResult open_output(const char *path, Allocator &a, bool append, bool exclusive) override;
    DiskFileResult open_output(const char *path) override;
    DynamicString full_path(const char *path, Allocator *a) override;

    // Named in the memory report; nothing is allocated from it.
    ChildAllocator allocator; // "VirtualFileSystem"
    FileClient client;
};

} // namespace tarrowen
