#pragma once

#include "foundation/io/input_buffer.h"

namespace tarrowen {

// Bytes that are already in memory, read through the buffer interface. The window is always the
// whole block. The block belongs to the caller and must outlive the buffer.
class MemoryInputBuffer : public InputBuffer {
public:
    MemoryInputBuffer(const void *data, u32 size);

    // Offsets beyond the block are a fatal error: they come from data, not from the program.
    void set_position(u64 offset) override;
    u32 refill(u32 minimum) override { return available(); }
    bool is_ready() override { return true; }

    const u8 *data;
    u32 data_size;
};

} // namespace tarrowen
