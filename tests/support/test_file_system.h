/*
 * Gives tests a throwaway directory and a FileSystem that maps paths onto POSIX calls below a
 * root. The two types don't depend on each other, but a TempDirectory whose path serves as the
 * root has to outlive the work done through the file system. Queries and opens report failure as
 * an error string beside the value, while the calls returning void drop it. Buffered input passes
 * through the hook and then the raw descriptor open, so both kinds of input share one set of error
 * messages.
 */
#pragma once

#include "foundation/io/file_input_stream.h"
#include "foundation/io/file_output_stream.h"
#include "foundation/network/file_system.h"
#include "foundation/utility/temp_printf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarrowen::test {

// A fresh directory under the system's temporary directory, removed with its contents at the end.
struct TempDirectory {
    TempDirectory() {
        const char *tmp = getenv("TMPDIR");
        // An unset and an empty TMPDIR both fall back to /tmp.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarrowen_test_XXXXXX";
        // mkdtemp overwrites the six X characters in place, so afterwards pattern holds the real
        // name. On failure path stays empty.
        path = mkdtemp(pattern.data()) ? pattern : "";
        EXPECT_FALSE(path.empty());
    }
    ~TempDirectory() {
        // FTW_DEPTH visits contents before their directory, since remove fails on a directory that
        // isn't empty. FTW_PHYS keeps the walk from following symbolic links, so a link is removed
        // and its target left alone. The first remove that fails ends the walk, because its
        // nonzero result stops nftw.
        nftw(
            path.c_str(), [](const char *p, const struct stat *, int, FTW *) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const {
        FILE *f = fopen(file(name).c_str(), "wb");
        // Leaves only this function; the calling test is marked failed but carries on.
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // A file that can't be opened gives an empty string, just as an empty file does.
    std::string read(const std::string &name) const {
        std::string out;
        if (FILE *f = fopen(file(name).c_str(), "rb")) {
            char chunk[4096];
            // The loop ends at a read of zero bytes: a 5000-byte file arrives as 4096, then 904,
            // then 0.
            for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
                out.append(chunk, n);
            fclose(f);
        }
        return out;
    }

    std::string path;
};

// A file system over POSIX calls, rooted at a directory: what the stream, archive and queue tests
// need, without the disk file system's retries and logging.
class TestFileSystem : public FileSystem {
public:
    explicit TestFileSystem(std::string root) : root(std::move(root)) {}

    // Called with the path before every stream open, on the opening thread.
    std::function<void(const char *path)> before_open;

    // With an empty root the path is used as given, so a relative one starts at the working
    // directory.
    std::string full(const char *path) const { return root.empty() ? path : root + "/" + path; }

    bool exists(const char *path) override { return access(full(path).c_str(), F_OK) == 0; }
    void entries(const char *path, Array<Entry> &out) override {
        DIR *d = opendir(full(path).c_str());
        // A directory that can't be opened adds nothing to out and reports no error.
        if (!d) return;
        while (dirent *e = readdir(d)) {
            // Skips "." and ".." along with every other name that begins with a dot.
            if (e->d_name[0] == '.') continue;
            Entry entry(out.allocator());
            entry.name = e->d_name;
            struct stat s;
            // stat follows links, so a dangling link fails here; it is still listed, with its type
            // and size left as Entry made them.
            if (stat((full(path) + "/" + e->d_name).c_str(), &s) == 0) {
                entry.is_directory = S_ISDIR(s.st_mode);
                entry.size = entry.is_directory ? 0 : u64(s.st_size);
            }
            out.push_back(entry);
        }
        closedir(d);
    }
    void path_entries(const char *path, Array<Entry> &out) override {
        // Listing into a separate array keeps entries already in out from being given the prefix.
        Array<Entry> listed(out.allocator());
        entries(path, listed);
        for (Entry &e : listed) {
            DynamicString joined = path::join(path, e.name.c_str(), out.allocator());
            e.name = joined;
            out.push_back(e);
        }
    }
    FileResult<u64> last_modified_time(const char *path) override {
        struct stat s;
        // Needed to tell a missing path from a real zero, by the error string.
        if (stat(full(path).c_str(), &s) != 0) return {0, "no such file"};
        return {u64(s.st_mtime), nullptr};
    }
    FileResult<bool> is_directory(const char *path) override {
        struct stat s;
        if (stat(full(path).c_str(), &s) != 0) return {false, "no such file"};
        return {S_ISDIR(s.st_mode), nullptr};
    }
    FileResult<u64> size(const char *path) override {
        struct stat s;
        if (stat(full(path).c_str(), &s) != 0) return {0, "no such file"};
        return {u64(s.st_size), nullptr};
    }
    InputBufferResult open_input(const char *path, Allocator &a, bool read_ahead) override {
        // Runs before the file is touched, so the hook can still create or change it, and it runs
        // even when the open then fails.
        if (before_open) before_open(path);
        DiskFileResult f = open_input(path);
        if (f.error) return {{}, f.error};
        return {tarrowen::make_shared<FileInputStream>(a, f.file, a, read_ahead), nullptr};
    }
    InputBufferResult open_input(const char *path, Allocator &a) override {
        return {{}, "whole-file reads are not supported here"};
    }
    DiskFileResult open_input(const char *path) override {
        int fd = ::open(full(path).c_str(), O_RDONLY | O_CLOEXEC);
        // ENOENT gets its own message, and both messages show the path as the caller gave it,
        // without the root.
        if (fd < 0)
            return {no_disk_file(), errno == ENOENT ? temp_printf("File does not exist `%s`", path)
                                                    : temp_printf("Cannot open file for input `%s`", path)};
        u64 n = 0;
        os::file_size(fd, n);
        return {{fd, n}, nullptr};
    }
    // There is no O_TRUNC, so a file that already exists keeps its contents.
    void make_file(const char *path) override { close(::open(full(path).c_str(), O_WRONLY | O_CREAT, 0644)); }
    void make_directory(const char *path) override { mkdir(full(path).c_str(), 0755); }
    void make_tree(const char *path) override { make_directory(path); }
    void remove_file(const char *path) override { unlink(full(path).c_str()); }
    void remove_directory(const char *path) override { rmdir(full(path).c_str()); }
    // POSIX rename replaces an existing destination file.
    const char *rename(const char *from, const char *to) override {
        return ::rename(full(from).c_str(), full(to).c_str()) == 0 ? nullptr : "rename failed";
    }
    OutputBufferResult open_output(const char *path, Allocator &a, bool append, bool exclusive) override {
        int fd =
            ::open(full(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
        if (fd < 0) return {{}, temp_printf("Cannot open file for output `%s`", path)};
        u64 n = 0;
        os::file_size(fd, n);
        // For appending, the position starts at the old end: a 100-byte file gives n = 100.
        // Without append the file was just truncated and n is 0.
        if (append) os::set_file_pointer(fd, n);
        return {tarrowen::make_shared<FileOutputStream>(a, DiskFile{fd, n}, a), nullptr};
    }
    DiskFileResult open_output(const char *path) override {
        int fd = ::open(full(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return {no_disk_file(), temp_printf("Cannot open file for output `%s`", path)};
        // The size is known to be 0 because O_TRUNC has emptied the file.
        return {{fd, 0}, nullptr};
    }
    DynamicString full_path(const char *path, Allocator *a) override {
        // The allocator is dereferenced here, so it must not be null.
        return path::join(root.c_str(), path, *a);
    }

    std::string root;
};

} // namespace tarrowen::test
