#pragma once

#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"

#include <vector>

namespace tarrowen::test {

// An input archive over bytes the caller keeps alive, as the loader hands one to a type's load.
inline InputArchive archive_over(Allocator &a, const void *data, size_t size) {
    return InputArchive(make_shared<MemoryInputBuffer>(a, data, u32(size)), 0, size, a);
}

// An input archive over its own copy of the bytes.
struct ArchiveOver {
    ArchiveOver(Allocator &a, const std::vector<u8> &data)
        : bytes(data), archive(archive_over(a, bytes.data(), bytes.size())) {}
    std::vector<u8> bytes;
    InputArchive archive;
};

} // namespace tarrowen::test
