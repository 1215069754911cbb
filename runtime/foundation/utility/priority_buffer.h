#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;

struct PriorityEntry {
    float priority;
    u32 offset; // into the buffer's bytes
    u32 size;
    u32 reserved0;
    u64 reserved1;
};

// Up to 20 short messages, 256 bytes in all, kept in ascending priority order; messages of equal
// priority keep their order of arrival. When full, room is made by dropping messages from the lowest
// priority up, never one of higher priority than the newcomer. For messages that may be lost.
class PriorityBuffer {
public:
    enum : u32 { MAX_ENTRIES = 20, BYTE_CAPACITY = 256 };

    explicit PriorityBuffer(Allocator &allocator);
    ~PriorityBuffer();
    PriorityBuffer(const PriorityBuffer &) = delete;
    PriorityBuffer &operator=(const PriorityBuffer &) = delete;

    // Stores the message, making room when needed; false when it was dropped.
    bool insert(const void *data, u32 size, float priority);
    // Drops the fewest lowest-priority messages that make room for `size` more bytes and one more
    // entry; false, dropping nothing, when that would take a message of higher priority or cannot
    // make enough room.
    bool make_room(u32 size, float priority);
    // The message of highest priority (the last to arrive among equals); null when empty.
    const PriorityEntry *highest() const { return count ? &entries[count - 1] : nullptr; }
    const u8 *data(const PriorityEntry &e) const { return bytes + e.offset; }
    // Its bytes end the store, so dropping it moves nothing.
    void drop_highest() {
        used -= entries[count - 1].size;
        --count;
    }
    void clear() { count = used = 0; }

    Allocator *allocator;
    u32 count;
    u32 max_entries;
    PriorityEntry *entries; // ascending priority
    u32 used;
    u32 byte_capacity;
    u8 *bytes;      // the messages, in entry order, without gaps
    u8 equal_after; // a message of equal priority goes behind the ones held
};

// The networking layer's name for it.
using MessagePriorityBuffer = PriorityBuffer;

} // namespace tarrowen
