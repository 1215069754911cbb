#pragma once

#include "foundation/memory/allocator.h"
#include "foundation/thread/event.h"

namespace tarrowen {

// The header every render command starts with.
struct RenderCommandHeader {
    u32 id;
    u32 size; // bytes, this header included; a multiple of 4
};

// The ring through which any thread hands command records to the render thread. Each record is
// preceded by an 8-byte link holding the record's address; a record that does not fit before the
// end goes to the start and its link stays at the old write position. Positions never meet except
// when the ring is empty.
class CommandRingBuffer {
public:
    CommandRingBuffer(Allocator &a, u32 capacity);
    ~CommandRingBuffer();
    CommandRingBuffer(const CommandRingBuffer &) = delete;
    CommandRingBuffer &operator=(const CommandRingBuffer &) = delete;

    // Copies the record in; false when it does not fit (the writer waits for `drained`).
    bool write(const RenderCommandHeader &record);
    // Copies the next record out; false when the ring is empty, which signals `drained`.
    bool read(void *out);
    // Both positions back to the start, as an empty ring.
    void reset();

    Allocator *allocator;
    u8 *start; // capacity + 8 bytes: a link may start 4 bytes before the end
    u32 capacity;
    u8 *write_position;
    u8 *read_position;
    Mutex lock;
    Event drained; // set while the ring is empty
    Event data;    // set once a record arrived in the empty ring
};

} // namespace tarrowen
