#pragma once

#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"

#include <vector>

namespace tarrowen::test {

// An input archive over its own copy of the bytes, as the loader hands one to a type's load.
struct ArchiveOver {
    ArchiveOver(Allocator &a, const std::vector<u8> &data)
        : bytes(data),
          archive(make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size())), 0, bytes.size(), a) {}
    std::vector<u8> bytes;
    InputArchive archive;
};

} // namespace tarrowen::test
