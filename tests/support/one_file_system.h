/*
 * Answers file queries for a single path and refuses or ignores the rest. The lookups `exists`,
 * `size` and both buffered `open_input` overloads go through `is_bundle`, so they agree on which
 * path is present. Calls that would change files do nothing or return an error string, and the
 * listing calls leave the caller's array as it was.
 */
#pragma once

// For fuzz targets: a file system of one file held in memory.

#include "foundation/io/memory_input_buffer.h"
#include "foundation/network/file_system.h"

#include <cstring>

namespace tarrowen::test {

// One file held in memory, named `name` ("b" unless told).
class OneFileSystem : public FileSystem {
public:
    OneFileSystem(const u8 *data, u32 size, const char *name = "b") : data(data), bytes(size), name(name) {}

    bool exists(const char *path) override { return is_bundle(path); }
    void entries(const char *, Array<Entry> &) override {}
    void path_entries(const char *, Array<Entry> &) override {}
    FileResult<u64> last_modified_time(const char *) override { return {0, "not supported"}; }
    FileResult<bool> is_directory(const char *) override { return {false, nullptr}; }
    // A null second member marks success: with 5 bytes held, "b" gives {5, nullptr} and "c" gives
    // {0, "missing"}.
    FileResult<u64> size(const char *path) override {
        return is_bundle(path) ? FileResult<u64>{bytes, nullptr} : FileResult<u64>{0, "missing"};
    }
    InputBufferResult open_input(const char *path, Allocator &a, bool) override {
        if (!is_bundle(path)) return {{}, "missing"};
        return {make_shared<MemoryInputBuffer>(a, data, bytes), nullptr};
    }
    InputBufferResult open_input(const char *path, Allocator &a) override {
        return open_input(path, a, false);
    }
    DiskFileResult open_input(const char *) override { return {no_disk_file(), "not supported"}; }
    void make_file(const char *) override {}
    void make_directory(const char *) override {}
    void make_tree(const char *) override {}
    void remove_file(const char *) override {}
    void remove_directory(const char *) override {}
    const char *rename(const char *, const char *) override { return "not supported"; }
    OutputBufferResult open_output(const char *, Allocator &, bool, bool) override {
        return {{}, "not supported"};
    }
    DiskFileResult open_output(const char *) override { return {no_disk_file(), "not supported"}; }
    // The allocator is dereferenced at once, so it must not be null here.
    DynamicString full_path(const char *path, Allocator *a) override { return DynamicString(*a, path); }

    // An exact, case-sensitive comparison without path normalisation: "./b" does not match "b".
    bool is_bundle(const char *path) const { return strcmp(path, name) == 0; }

    // Both pointers are kept, not copied, so the bytes and the name must outlive this object.
    const u8 *data;
    u32 bytes;
    const char *name;
};

} // namespace tarrowen::test
