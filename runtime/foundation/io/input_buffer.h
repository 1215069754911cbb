#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A window of bytes in memory over some larger data (a file, a decompressed stream, a block in
// memory). Readers copy from `cursor` and advance it; `refill` brings more of the data into the
// window. Window arithmetic is 32-bit: one window holds less than 4 GiB.
class InputBuffer {
public:
    InputBuffer() : size(0), position(0), begin(nullptr), cursor(nullptr), count(0) {}
    virtual ~InputBuffer();
    InputBuffer(const InputBuffer &) = delete;
    InputBuffer &operator=(const InputBuffer &) = delete;

    // Puts the cursor at `offset` of the data; the window may move or be dropped. Buffers that
    // cannot seek keep this base version, which is a fatal error.
    virtual void set_position(u64 offset);
    // How many bytes to bring in per refill, for buffers that read in chunks.
    virtual void set_chunk_size(u32 bytes) {}
    // Afterwards at least `minimum` bytes are available at the cursor, or the data is exhausted.
    // Returns the bytes available.
    virtual u32 refill(u32 minimum) = 0;
    // True when the buffer reads ahead and nothing it asked for is outstanding.
    virtual bool is_ready() = 0;

    u32 available() const {
        u32 used = u32(cursor - begin);
        return count > used ? count - used : 0;
    }
    // Offset in the data of the byte at the cursor.
    u64 stream_position() const { return position + u32(cursor - begin); }

    u64 size;     // bytes of the whole data
    u64 position; // offset in the data of `begin`
    const u8 *begin;
    const u8 *cursor;
    u32 count; // valid bytes from `begin`
};

} // namespace tarrowen
