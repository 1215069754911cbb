#pragma once

#include "foundation/types.h"

namespace tarrowen {

class FileSystem;

// A window of a file whose open is already submitted to the file read queue. Owners may narrow the
// window by setting offset and size before they make an archive of it.
struct StreamDescriptor {
    enum : u32 { WHOLE_FILE = 0xFFFFFFFF };

    StreamDescriptor() = default;
    // Submits the open at once. A path longer than the field still gets a request, which fails.
    StreamDescriptor(FileSystem *file_system, const char *path);

    char path[256];
    u32 offset; // WHOLE_FILE for the whole file
    u32 size;
    u32 request_id;
};
static_assert(sizeof(StreamDescriptor) == 268);

} // namespace tarrowen
