#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;

// Reliable messages waiting for a datagram: records {u32 message id, u32 size, size bytes} in one
// contiguous ring. A record is never split, so that it can be copied out in one piece: one that
// does not fit before the end goes to offset 0, and `wrap_end` remembers where valid data stopped.
struct ReliableSendQueue {
    enum : u32 { RECORD_HEADER = 8 };

    ReliableSendQueue(Allocator &allocator, u32 capacity);
    ~ReliableSendQueue();
    ReliableSendQueue(const ReliableSendQueue &) = delete;
    ReliableSendQueue &operator=(const ReliableSendQueue &) = delete;

    bool empty() const { return used == 0; }
    // False when the record does not fit; nothing is written then.
    bool push(u32 message_id, const void *bytes, u32 size);
    // The oldest record; only when not empty.
    void front(u32 &message_id, u32 &size, const u8 *&bytes);
    void pop();

    u32 capacity;
    u8 *storage;
    Allocator *allocator;
    u32 read_offset;
    u32 write_offset;
    u32 used; // bytes, record headers included
    u32 wrap_end;
};

} // namespace tarrowen
