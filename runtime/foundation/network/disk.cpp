/*
 * Carries out file and directory operations by rewriting each path to forward slashes and passing
 * it to the `os` layer. Queries, opens and renames report failure as a message, null meaning
 * success, while the calls that make, remove or list things report nothing. Opening a file retries
 * on sharing conflicts, so it can block the calling thread for about two seconds. An opened file
 * is returned as its handle with its size at that moment.
 */
#include "foundation/network/disk.h"

#include "foundation/memory/temp_allocator.h"
#include "foundation/network/path.h"
#include "foundation/os/clock.h"
#include "foundation/os/directory.h"
#include "foundation/os/file_open.h"
#include "foundation/os/process.h"
#include "foundation/utility/temp_printf.h"

#include <cerrno>
#include <cstring>

namespace tarrowen::disk {

namespace {

// The path as the system takes it: data written for either separator gets the system's one.
struct SystemPath {
    // Works on a private copy, so the caller's path keeps its separators: `a\b/c` becomes `a/b/c`
    // here alone.
    explicit SystemPath(const char *path) : text(temp, path) {
        for (char *c = text.data(); *c; ++c)
            if (*c == '\\') *c = '/';
    }
    const char *c_str() const { return text.c_str(); }

    // Must stay declared before `text`, which allocates from it: members are built in this order
    // and destroyed in reverse.
    TempAllocator512 temp;
    DynamicString text;
};

// Accepts `C:`, `C:/.` and `C:\.`, but not `C:/`, whose length is 3.
bool is_drive(const char *p) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const size_t n = strlen(p);
    if (n == 2) return letter(p[0]) && p[1] == ':';
    return n == 4 && letter(p[0]) && p[1] == ':' && (p[2] == '/' || p[2] == '\\') && p[3] == '.';
}

// Sharing conflicts are waited out: 100 ms between tries, for 2 seconds from the first failure.
struct Retry {
    // Called after a failed try. The first call starts the clock, with 0 standing for not started,
    // so the two seconds leave out the time the first try itself took; false means give up.
    bool again() {
        const u64 now = os::performance_counter();
        if (!first_failure) first_failure = now;
        if (double(now - first_failure) >= 2.0 * double(os::performance_frequency())) return false;
        os::sleep_milliseconds(100);
        return true;
    }
    u64 first_failure = 0;
};

const char *const FILE_SIZE_ERROR = "Error calling GetFileSizeEx";

} // namespace

// A drive counts as present without asking the system, which also keeps `make_tree` from trying to
// create `C:` as a directory.
bool exists(const char *path) {
    if (is_drive(path)) return true;
    // The temporary SystemPath lives until the end of the full expression, so its characters
    // outlast the call that reads them. Storing the `c_str()` pointer for a later statement would
    // leave it dangling.
    return os::path_exists(SystemPath(path).c_str());
}

// False has two meanings: with a null error the path is something other than a directory, with a
// message its attributes could not be read.
FileResult<bool> is_directory(const char *path) {
    if (is_drive(path)) return {true, nullptr};
    os::FileAttributes a;
    if (!os::file_attributes(SystemPath(path).c_str(), a))
        return {false, temp_printf("Cannot check if path is directory `%s`", path)};
    return {a.is_directory, nullptr};
}

FileResult<u64> last_modified_time(const char *path) {
    os::FileAttributes a;
    if (!os::file_attributes(SystemPath(path).c_str(), a))
        return {0, temp_printf("Cannot check last modified time of file `%s`", path)};
    return {a.last_write_time, nullptr};
}

FileResult<u64> size(const char *path) {
    os::FileAttributes a;
    if (!os::file_attributes(SystemPath(path).c_str(), a))
        return {0, temp_printf("Cannot check size of file `%s`", path)};
    return {a.size, nullptr};
}

DiskFileResult open_input(const char *path) {
    // Named rather than temporary, because every try of the loop reads it again.
    SystemPath system_path(path);
    Retry retry;
    u32 error = 0;
    os::FileHandle handle;
    while ((handle = os::open_file_for_input(system_path.c_str(), error)) == os::INVALID_FILE_HANDLE) {
        // The order matters: `again()` sleeps, so it is reached for sharing conflicts alone, and
        // other errors such as a missing file end the loop at once.
        if (!os::is_sharing_violation(error) || !retry.again()) break;
    }
    if (handle == os::INVALID_FILE_HANDLE) {
        if (os::is_file_not_found(error))
            return {no_disk_file(), temp_printf("File does not exist `%s`", path)};
        if (os::is_not_regular_file(error))
            return {no_disk_file(), temp_printf("Cannot open file for input `%s`: not a regular file", path)};
        return {no_disk_file(), temp_printf("Cannot open file for input `%s`", path)};
    }
    u64 file_size;
    if (!os::file_size(handle, file_size)) {
        // The failure result carries no handle, so this is the last chance to close it.
        os::close_file(handle);
        return {no_disk_file(), FILE_SIZE_ERROR};
    }
    return {{handle, file_size}, nullptr};
}

DiskFileResult open_output(const char *path, bool append, bool exclusive) {
    // Other programs are not held off by our share locks (see file_open.h), so `exclusive` makes
    // no difference among the engine's own opens: every writer already excludes every reader.
    (void)exclusive;
    SystemPath system_path(path);
    Retry retry;
    u32 error = 0;
    os::FileHandle handle;
    while ((handle = os::open_file_for_output(system_path.c_str(), append, error)) ==
           os::INVALID_FILE_HANDLE) {
        // Unlike the input side, a not-found error is retried too, so an open that keeps failing
        // that way takes about two seconds to report.
        if (!(os::is_sharing_violation(error) || os::is_file_not_found(error)) || !retry.again()) break;
    }
    // A lock is not a permission problem: the person would look for the wrong cause.
    if (handle == os::INVALID_FILE_HANDLE && os::is_sharing_violation(error))
        return {no_disk_file(),
                temp_printf("Cannot open file for output `%s`: it is locked by another engine (or program) "
                            "that has it open",
                            path)};
    // Reached at once for most errors, and after the full wait for not-found.
    if (handle == os::INVALID_FILE_HANDLE)
        return {
            no_disk_file(),
            temp_printf("Cannot open file for output `%s`, make sure that you have write permission to it. "
                        "GetLastError: '%u'",
                        path, error)};
    u64 file_size;
    if (!os::file_size(handle, file_size)) {
        os::close_file(handle);
        return {no_disk_file(), FILE_SIZE_ERROR};
    }
    // Writing goes on behind the existing content: a file of 300 bytes continues at offset 300,
    // and the result's size is 300 as well.
    if (append) os::set_file_pointer(handle, file_size);
    return {{handle, file_size}, nullptr};
}

// Like the three calls below, gives no sign of failure; a caller that depends on the outcome has
// to check it, for instance with `exists`.
void make_file(const char *path) {
    os::make_file(SystemPath(path).c_str());
}

void make_directory(const char *path) {
    os::make_directory(SystemPath(path).c_str());
}

void remove_file(const char *path) {
    os::remove_file(SystemPath(path).c_str());
}

void remove_directory(const char *path) {
    os::remove_directory(SystemPath(path).c_str());
}

// Returns null on success, otherwise the message. Both temporary paths live until `move_file` has
// returned.
const char *rename(const char *from, const char *to) {
    const u32 error = os::move_file(SystemPath(from).c_str(), SystemPath(to).c_str());
    if (error == 0) return nullptr;
    return temp_printf("Error renaming `%s` to `%s`. res: %i, last error: %#x", from, to, 0, error);
}

// Appends to `out` without clearing it. A directory that cannot be opened adds nothing, so it
// looks the same as an empty one.
void list_directory(const char *path, Array<FileSystem::Entry> &out) {
    os::DirectoryListing listing;
    if (!os::open_directory(SystemPath(path).c_str(), listing)) return;
    const char *name;
    os::FileAttributes a;
    while (os::next_directory_entry(listing, name, a)) {
        // Drops "." and ".." and every hidden item.
        if (name[0] == '.') continue;
        out.resize(out.size() + 1);
        // Taken anew for each entry, since the next `resize` may move the array's elements.
        FileSystem::Entry &e = out.back();
        e.name = name;
        e.size = a.size;
        e.is_directory = a.is_directory;
        e.last_modified = a.last_write_time;
    }
    os::close_directory(listing);
}

// Creates the missing levels from the outermost inwards, so each parent is tried before its child:
// for `a/b/c` with only `a` present, it makes `a/b`, then `a/b/c`. An existing path returns early,
// even if it is a file, and a level that fails does not stop the loop.
void make_tree(const char *path) {
    if (exists(path)) return;
    // Declared first, because the strings below live on it. It frees nothing before the function
    // returns, so each longer path adds to what is used, and beyond 2048 bytes requests go to the
    // thread's pool.
    TempAllocator2048 temp;
    Array<DynamicString> components(temp);
    path::split(path, components);
    DynamicString current(temp);
    for (const DynamicString &component : components) {
        current = path::join(current.c_str(), component.c_str(), temp);
        if (!exists(current.c_str())) make_directory(current.c_str());
    }
}

void temp_directory(DynamicString &out) {
    out = os::temp_directory();
}

} // namespace tarrowen::disk
