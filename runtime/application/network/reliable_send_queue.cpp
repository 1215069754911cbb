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
    const u32 header[2] = {message_id, size};
    memcpy(storage + at, header, RECORD_HEADER);
    if (size) memcpy(storage + at + RECORD_HEADER, bytes, size);
    write_offset = at + u32(n);
    used += u32(n);
    return true;
}

} // namespace tarrowen
