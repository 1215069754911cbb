#include "foundation/io/stream_descriptor.h"

#include "foundation/io/file_queue.h"

#include <cstring>

namespace tarrowen {

StreamDescriptor::StreamDescriptor(FileSystem *file_system, const char *path_) {
    // A longer path is cut here for display; the queue refuses the open with an error.
    memset(path, 0, sizeof path);
    const size_t length = strnlen(path_, sizeof path - 1);
    memcpy(path, path_, length);
    offset = WHOLE_FILE;
    size = WHOLE_FILE;
    request_id = FileQueue::open_input(file_system, path_);
}

} // namespace tarrowen
