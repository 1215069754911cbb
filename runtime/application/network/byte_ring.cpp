#include "application/network/byte_ring.h"

#include "foundation/memory/allocator.h"

#include <cstring>

namespace tarrowen {

ByteRing::ByteRing(Allocator &a, u32 capacity)
    : read_position(0), write_position(0), allocator(&a),
      storage(capacity ? static_cast<u8 *>(a.allocate(capacity, 4).pointer) : nullptr), capacity(capacity),
      error(0) {}

ByteRing::~ByteRing() {
    if (storage) allocator->deallocate(storage);
}

bool ByteRing::write(const void *bytes, u32 n) {
    if (free_bytes() < n) {
        error = 1;
        return false;
    }
    // An empty ring starts over at the front of its storage: a link whose records are all answered
    // within a frame then reuses the same few cache lines, where walking the whole ring took a
    // fresh line from far memory for every record. Positions only grow, and none is held while
    // the ring is empty.
    if (n && empty() && write_position % capacity) {
        write_position += capacity - write_position % capacity;
        read_position = write_position;
    }
    poke(write_position, bytes, n);
    write_position += n;
    return true;
}

void ByteRing::peek(u64 at, void *out, u32 n) const {
    if (!n) return;
    const u32 offset = u32(at % capacity);
    const u32 first = capacity - offset < n ? capacity - offset : n;
    memcpy(out, storage + offset, first);
    if (first < n) memcpy(static_cast<u8 *>(out) + first, storage, n - first);
}

void ByteRing::poke(u64 at, const void *bytes, u32 n) {
    if (!n) return;
    const u32 offset = u32(at % capacity);
    const u32 first = capacity - offset < n ? capacity - offset : n;
    memcpy(storage + offset, bytes, first);
    if (first < n) memcpy(storage, static_cast<const u8 *>(bytes) + first, n - first);
}

u32 ByteRing::peek_u32(u64 at) const {
    u32 v;
    peek(at, &v, 4);
    return v;
}

} // namespace tarrowen
