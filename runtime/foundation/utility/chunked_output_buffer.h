#pragma once

#include "foundation/collection/array.h"
#include "foundation/io/output_buffer.h"

namespace tarrowen {

// An output buffer in memory: archives write into one 32 KiB block, and each flush keeps the block's
// bytes as a chunk of their own. The write position may be moved back into data already written;
// what is written there then replaces as many bytes as it holds. The owner finally copies the
// chunks into one contiguous destination.
class ChunkedOutputBuffer : public OutputBuffer {
public:
    enum : u32 { BLOCK_SIZE = 32768 };

    explicit ChunkedOutputBuffer(Allocator &allocator);
    ~ChunkedOutputBuffer() override;

    // Flushes, then makes the next flushed bytes start at `offset` of the data. An offset at or past
    // the end appends.
    void set_position(u64 offset) override;
    // Keeps the block's bytes as a chunk; returns their number.
    u64 flush() override;

    // Flushes, then copies the data, size() bytes, to `destination`.
    void copy_to(void *destination);
    // Flushes, then gives the number of bytes of data.
    u64 size();

    Allocator *allocator; // the block, the chunk list and the chunks
    Array<Array<u8>> chunks;
    u32 index; // where the next flushed chunk goes in `chunks`

private:
    void keep(const u8 *data, u32 n);
    void split_at(u64 offset);
};

} // namespace tarrowen
