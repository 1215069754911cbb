#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A block of memory that writers fill from `cursor`; `flush` hands the filled bytes on to the
// destination (a file, a list of chunks) and empties the block.
class OutputBuffer {
public:
    OutputBuffer()
        : limit(0x7FFFFFFFFFFFFFFF), position(0), begin(nullptr), cursor(nullptr), capacity(0), error(0) {}
    virtual ~OutputBuffer() {}
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Moves the write position in the destination; the base ignores it.
    virtual void set_position(u64 offset) {}
    // Hands the bytes of the block to the destination; returns what the implementation reports.
    virtual u64 flush() = 0;

    u32 room() const { return capacity - u32(cursor - begin); }

    u64 limit;
    u64 position; // offset in the destination of `begin`
    u8 *begin;
    u8 *cursor;
    u32 capacity;
    // The system error of the first write that did not reach the destination; 0 while all did. It
    // stays set, so a writer can check once after its last flush (saves must not pass as written).
    u32 error;
};

} // namespace tarrowen
