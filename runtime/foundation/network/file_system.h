#pragma once

#include "foundation/collection/dynamic_string.h"
#include "foundation/io/input_buffer.h"
#include "foundation/io/output_buffer.h"
#include "foundation/io/shared_ptr.h"
#include "foundation/os/file.h"

namespace tarrowen {

// A value or, on failure, an error text: a temp_printf text (valid until 16 further formatted texts
// of the thread) or a literal. `error` is null on success; on failure `value` is 0 or false.
template <typename T> struct FileResult {
    T value;
    const char *error;
};

// An open file and its size when it was opened.
struct DiskFile {
    os::FileHandle handle;
    u64 size;
};
inline DiskFile no_disk_file() {
    return {os::INVALID_FILE_HANDLE, 0};
}

struct DiskFileResult {
    DiskFile file;
    const char *error;
};

// On failure the buffer is null and `error` is set.
struct InputBufferResult {
    SharedPtr<InputBuffer> buffer;
    const char *error;
};
struct OutputBufferResult {
    SharedPtr<OutputBuffer> buffer;
    const char *error;
};

// Every file the engine touches goes through this interface. Paths are NUL-terminated UTF-8,
// relative to the implementation's root; both '/' and '\\' separate, nothing is normalised.
// Implementations may be called from any number of threads at once.
class FileSystem {
public:
    // One directory entry; also reachable as FileClient::Entry.
    struct Entry {
        explicit Entry(Allocator &a) : name(a), size(0), is_directory(false), last_modified(0) {}

        DynamicString name; // the entry's own name, or a path below the root for path listings
        u64 size;           // 0 for directories
        bool is_directory;
        u64 last_modified; // last write, in 100-ns ticks since 1601-01-01 UTC
    };

    virtual ~FileSystem() {}

    virtual bool exists(const char *path) = 0;
    // Appends one entry per item of the directory; nothing when it is missing.
    virtual void entries(const char *path, Array<Entry> &out) = 0;
    // As `entries`, with each name joined to `path`.
    virtual void path_entries(const char *path, Array<Entry> &out) = 0;
    virtual FileResult<u64> last_modified_time(const char *path) = 0;
    virtual FileResult<bool> is_directory(const char *path) = 0;
    virtual FileResult<u64> size(const char *path) = 0;
    // A stream over the file, optionally reading ahead on the file read queue.
    virtual InputBufferResult open_input(const char *path, Allocator &a, bool read_ahead) = 0;
    // The whole file read into memory from `a`.
    virtual InputBufferResult open_input(const char *path, Allocator &a) = 0;
    // The open file, which the caller then owns.
    virtual DiskFileResult open_input(const char *path) = 0;
    // These report nothing; failures are ignored.
    virtual void make_file(const char *path) = 0;
    virtual void make_directory(const char *path) = 0;
    virtual void make_tree(const char *path) = 0;
    virtual void remove_file(const char *path) = 0;
    virtual void remove_directory(const char *path) = 0;
    // Null on success, else an error text.
    virtual const char *rename(const char *from, const char *to) = 0;
    virtual OutputBufferResult open_output(const char *path, Allocator &a, bool append, bool exclusive) = 0;
    // The open file, truncated and not shared.
    virtual DiskFileResult open_output(const char *path) = 0;
    virtual DynamicString full_path(const char *path, Allocator *a) = 0;
};

namespace path {
// a, then '/' when a is not empty, b is not empty and a is not exactly "/", then b.
DynamicString join(const char *a, const char *b, Allocator &allocator);
} // namespace path

} // namespace tarrowen
