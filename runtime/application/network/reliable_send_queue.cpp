#include "application/network/reliable_send_queue.h"

#include "foundation/memory/allocator.h"

#include <cstring>

namespace tarrowen {

ReliableSendQueue::ReliableSendQueue(Allocator &a, u32 capacity)
    : capacity(capacity), storage(capacity ? static_cast<u8 *>(a.allocate(capacity, 4).pointer) : nullptr),
      allocator(&a), read_offset(0), write_offset(0), used(0), wrap_end(capacity) {}

ReliableSendQueue::~ReliableSendQueue() {
    if (storage) allocator->deallocate(storage);
}

bool ReliableSendQueue::push(u32 message_id, const void *bytes, u32 size) {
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
    memcpy(storage + at, &message_id, 4);
    memcpy(storage + at + 4, &size, 4);
    if (size) memcpy(storage + at + RECORD_HEADER, bytes, size);
    write_offset = at + u32(n);
    used += u32(n);
    return true;
}

void ReliableSendQueue::front(u32 &message_id, u32 &size, const u8 *&bytes) {
    if (read_offset >= wrap_end && write_offset < read_offset) {
        read_offset = 0;
        wrap_end = capacity;
    }
    memcpy(&message_id, storage + read_offset, 4);
    memcpy(&size, storage + read_offset + 4, 4);
    bytes = storage + read_offset + RECORD_HEADER;
}

void ReliableSendQueue::pop() {
    u32 id, size;
    const u8 *bytes;
    front(id, size, bytes);
    read_offset += size + RECORD_HEADER;
    used -= size + RECORD_HEADER;
    // An empty queue starts over at offset 0, so that it takes any record its capacity can hold.
    if (used == 0) {
        read_offset = write_offset = 0;
        wrap_end = capacity;
    }
}

} // namespace tarrowen
