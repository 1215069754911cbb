/*
 * Presents a block of memory as one window that spans all of it, so a seek only moves the cursor.
 */
#include "foundation/io/memory_input_buffer.h"

#include "foundation/utility/assert.h"

namespace tarrowen {

MemoryInputBuffer::MemoryInputBuffer(const void *data_, u32 size_)
    : data(static_cast<const u8 *>(data_)), data_size(size_) {
    size = size_;
    begin = cursor = data;
    count = size_;
}

void MemoryInputBuffer::set_position(u64 offset) {
    // An offset equal to data_size passes and leaves nothing available.
    TW_ASSERT(offset <= data_size, "Position %llu lies beyond the end of the data (%u bytes)",
              (unsigned long long)offset, data_size);
    count = data_size;
    position = 0;
    begin = data;
    cursor = data + u32(offset);
}

} // namespace tarrowen
