/*
 * Turns file requests on relative paths into `disk` calls on full paths. A path first passes
 * `refusal`, then is joined to the root in stack memory, and only then reaches the disk;
 * `path_entries` gets both steps through `entries`. Failed opens are logged here as well as
 * returned, while a failed query is only returned, unless the path itself was refused. The one
 * state the methods change is `made_trees`, which `make_tree` guards with `lock`.
 */
#include "foundation/network/file_client.h"

#include "foundation/io/file_input_stream.h"
#include "foundation/io/file_output_stream.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/disk.h"
#include "foundation/network/path.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const CHANNEL = "FileSystem";

// The root joined with a path, in stack memory.
struct FullPath {
    FullPath(const DynamicString &root, const char *path) : text(path::join(root.c_str(), path, temp)) {}
    const char *c_str() const { return text.c_str(); }

    // Stands before `text` because members are built in declaration order and `text` takes its
    // storage from here. Destruction runs the other way, so the string goes before its memory.
    TempAllocator512 temp;
    DynamicString text;
};

// A whole file in memory; the buffer owns the bytes and gives them back when it goes.
class FileMemoryInputBuffer : public MemoryInputBuffer {
public:
    // `data` must come from `allocator`, which the destructor hands it back to, so the allocator
    // has to outlive the buffer.
    FileMemoryInputBuffer(void *data, u32 size, Allocator &allocator)
        : MemoryInputBuffer(data, size), allocator(allocator) {}
    ~FileMemoryInputBuffer() override { allocator.deallocate(const_cast<u8 *>(data)); }

    Allocator &allocator;
};

// Gives `error` back unchanged, so that a caller can log and return it in one expression.
const char *log_open_failure(const char *full_path, const char *error) {
    logging::log_error(CHANNEL, temp_printf("Failed to open file '%s' due to error '%s'", full_path, error));
    return error;
}

} // namespace

// `allocator` is declared first in the class and so is ready when `root` and `made_trees` take
// their memory from it.
FileClient::FileClient(const char *root_, bool confined_)
    : allocator("file_system", memory_globals::default_allocator()), root(allocator, root_),
      confined(confined_), made_trees(allocator) {}

// The members go in reverse order: the lock, the memo, the root, and last the allocator.
FileClient::~FileClient() {}

// An unconfined client refuses nothing. The error is logged here, so callers only pass it on or
// give up quietly.
const char *FileClient::refusal(const char *path) {
    if (!confined || path::stays_below_root(path)) return nullptr;
    const char *error = temp_printf("Path leaves the root of its file system `%s`", path);
    logging::log_error(CHANNEL, error);
    return error;
}

bool FileClient::exists(const char *path) {
    if (refusal(path)) return false;
    // The temporary `FullPath` lives until the end of the whole expression, so its text stays
    // valid during the disk call. The other one-line calls below rely on this too.
    return disk::exists(FullPath(root, path).c_str());
}

void FileClient::entries(const char *path, Array<Entry> &out) {
    if (refusal(path)) return;
    FullPath full(root, path);
    if (disk::exists(full.c_str())) disk::list_directory(full.c_str(), out);
}

// Names stay relative to the root, so they can be given back to this client: item "a.bin" of
// "maps" becomes "maps/a.bin", and with an empty `path` it stays "a.bin".
void FileClient::path_entries(const char *path, Array<Entry> &out) {
    TempAllocator512 temp;
    Array<Entry> listed(temp);
    entries(path, listed);
    for (const Entry &e : listed) {
        // Grows by one, which keeps what the caller already had in `out`. The reference is taken
        // after the resize, and anew for each item, because growing may move the elements.
        out.resize(out.size() + 1);
        Entry &to = out.back();
        to.name = path::join(path, e.name.c_str(), temp);
        to.size = e.size;
        to.is_directory = e.is_directory;
        to.last_modified = e.last_modified;
    }
}

FileResult<u64> FileClient::last_modified_time(const char *path) {
    if (const char *error = refusal(path)) return {0, error};
    return disk::last_modified_time(FullPath(root, path).c_str());
}

FileResult<bool> FileClient::is_directory(const char *path) {
    if (const char *error = refusal(path)) return {false, error};
    return disk::is_directory(FullPath(root, path).c_str());
}

FileResult<u64> FileClient::size(const char *path) {
    if (const char *error = refusal(path)) return {0, error};
    return disk::size(FullPath(root, path).c_str());
}

// The stream takes over the open handle, so nothing is closed here. `a` holds the stream and also
// serves it, and must outlive it.
InputBufferResult FileClient::open_input(const char *path, Allocator &a, bool read_ahead) {
    if (const char *error = refusal(path)) return {{}, error};
    FullPath full(root, path);
    DiskFileResult r = disk::open_input(full.c_str());
    if (r.error) return {{}, log_open_failure(full.c_str(), r.error)};
    return {make_shared<FileInputStream>(a, r.file, a, read_ahead), nullptr};
}

InputBufferResult FileClient::open_input(const char *path, Allocator &a) {
    // Checked before `exists`, which answers false for a refused path too; otherwise the caller
    // would be told that the file is missing.
    if (const char *error = refusal(path)) return {{}, error};
    if (!exists(path)) {
        const char *error = temp_printf("File does not exist `%s`", path);
        logging::log_error(CHANNEL, error);
        return {{}, error};
    }
    FullPath full(root, path);
    DiskFileResult r = disk::open_input(full.c_str());
    if (r.error) return {{}, log_open_failure(full.c_str(), r.error)};
    // One block read in one call: the window and the archives count in 32 bits.
    const char *error = nullptr;
    void *data = nullptr;
    // A file of 4294967295 bytes still passes. One byte more would become 0 in the cast to `u32`
    // below.
    if (r.file.size > 0xFFFFFFFFull) {
        error = temp_printf("File too large to read into memory `%s`", full.c_str());
    } else {
        data = a.allocate(r.file.size, 16).pointer;
        // The size dates from the open, so a file that yields fewer bytes counts as a failure
        // rather than giving a partly filled buffer.
        if (os::read_file(r.file.handle, 0, data, u32(r.file.size)) != u32(r.file.size))
            error = temp_printf("Cannot read file `%s`", full.c_str());
    }
    // Reached on success and failure alike: the bytes are in memory by now, and the buffer does
    // not keep the handle.
    os::close_file(r.file.handle);
    if (error) {
        a.deallocate(data);
        logging::log_error(CHANNEL, error);
        return {{}, error};
    }
    // From here the buffer owns `data` and returns it to `a` when the last reference goes.
    return {make_shared<FileMemoryInputBuffer>(a, data, u32(r.file.size), a), nullptr};
}

DiskFileResult FileClient::open_input(const char *path) {
    if (const char *error = refusal(path)) return {no_disk_file(), error};
    FullPath full(root, path);
    DiskFileResult r = disk::open_input(full.c_str());
    if (r.error) log_open_failure(full.c_str(), r.error);
    return r;
}

void FileClient::make_file(const char *path) {
    if (!refusal(path)) disk::make_file(FullPath(root, path).c_str());
}

void FileClient::make_directory(const char *path) {
    if (!refusal(path)) disk::make_directory(FullPath(root, path).c_str());
}

void FileClient::make_tree(const char *path) {
    if (refusal(path)) return;
    FullPath full(root, path);
    // Held during the disk work as well, so a second thread asking for the same tree waits and
    // then finds it remembered.
    ScopedLock scoped(lock);
    auto made = made_trees.find(path);
    // The key is the path as given, not the full one. A remembered path costs one existence check
    // instead of a walk over its directories.
    if (made != made_trees.end()) {
        // Folders that were made may have been deleted since (a user clearing saves or logs).
        if (disk::exists(full.c_str())) return;
        made_trees.erase(made);
    }
    disk::make_tree(full.c_str());
    // Only what now exists is remembered: a failed attempt is tried again next time.
    if (disk::exists(full.c_str())) made_trees.find_or_insert(path);
}

void FileClient::remove_file(const char *path) {
    if (!refusal(path)) disk::remove_file(FullPath(root, path).c_str());
}

void FileClient::remove_directory(const char *path) {
    if (!refusal(path)) disk::remove_directory(FullPath(root, path).c_str());
}

// Both paths are checked before the disk is touched, and both are joined to the same root.
const char *FileClient::rename(const char *from, const char *to) {
    if (const char *error = refusal(from)) return error;
    if (const char *error = refusal(to)) return error;
    return disk::rename(FullPath(root, from).c_str(), FullPath(root, to).c_str());
}

OutputBufferResult FileClient::open_output(const char *path, Allocator &a, bool append, bool exclusive) {
    if (const char *error = refusal(path)) return {{}, error};
    FullPath full(root, path);
    DiskFileResult r = disk::open_output(full.c_str(), append, exclusive);
    if (r.error) return {{}, log_open_failure(full.c_str(), r.error)};
    return {make_shared<FileOutputStream>(a, r.file, a), nullptr};
}

DiskFileResult FileClient::open_output(const char *path) {
    if (const char *error = refusal(path)) return {no_disk_file(), error};
    FullPath full(root, path);
    // Not appending and exclusive, which gives the truncated, unshared file. The caller has to
    // close the handle.
    DiskFileResult r = disk::open_output(full.c_str(), false, true);
    if (r.error) log_open_failure(full.c_str(), r.error);
    return r;
}

// `a` must not be null, since a refused path also builds its empty string from it. The result
// lives in `a` and not in stack memory, so it can outlast the call.
DynamicString FileClient::full_path(const char *path, Allocator *a) {
    if (refusal(path)) return DynamicString(*a);
    return path::join(root.c_str(), path, *a);
}

} // namespace tarrowen
