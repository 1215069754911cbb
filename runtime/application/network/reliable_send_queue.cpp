/*
 * Takes the ring's storage from the allocator in one block and gives it back; a zero capacity
 * allocates nothing and makes every `push` fail.
 */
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

} // namespace tarrowen
