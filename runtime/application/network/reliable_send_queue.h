#pragma once

#include "application/network/small_copy.h"
#include "foundation/types.h"

#include <cstring>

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
    bool push(u32 message_id, const void *bytes, u32 size) {
        const u64 n = u64(size) + RECORD_HEADER;
        u32 at;
        if (write_offset >= read_offset) {
            if (n <= capacity - write_offset) {
                at = write_offset;
            } else if (n < read_offset) {
                wrap_end = write_offset;
                at = 0;
            } else {
                return false;
            }
        } else if (n < read_offset - write_offset) {
            at = write_offset;
        } else {
            return false;
        }
        const u32 header[2] = {message_id, size};
        memcpy(storage + at, header, RECORD_HEADER);
        small_copy(storage + at + RECORD_HEADER, bytes, size);
        write_offset = at + u32(n);
        used += u32(n);
        return true;
    }
    // The oldest record; only when not empty.
    void front(u32 &message_id, u32 &size, const u8 *&bytes) {
        if (read_offset >= wrap_end && write_offset < read_offset) {
            read_offset = 0;
            wrap_end = capacity;
        }
        u32 header[2];
        memcpy(header, storage + read_offset, RECORD_HEADER);
        message_id = header[0];
        size = header[1];
        bytes = storage + read_offset + RECORD_HEADER;
    }
    // Removes the record `front` just gave, of `size` bytes.
    void pop_front(u32 size) {
        read_offset += size + RECORD_HEADER;
        used -= size + RECORD_HEADER;
        // An empty queue starts over at offset 0, so that it takes any record its capacity can hold.
        if (used == 0) {
            read_offset = write_offset = 0;
            wrap_end = capacity;
        }
    }
    void pop() {
        u32 id, size;
        const u8 *bytes;
        front(id, size, bytes);
        pop_front(size);
    }

    u32 capacity;
    u8 *storage;
    Allocator *allocator;
    u32 read_offset;
    u32 write_offset;
    u32 used; // bytes, record headers included
    u32 wrap_end;
};

} // namespace tarrowen
