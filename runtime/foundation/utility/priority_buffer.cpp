/*
 * Keeps messages in two parallel stores, entries and packed bytes, both in ascending priority
 * order. insert calls make_room when either store is full, then opens a gap at the same place in
 * both. Offsets have to be adjusted with every shift, since data() relies on them.
 */
#include "foundation/utility/priority_buffer.h"

#include "foundation/memory/allocator.h"

#include <cstring>

namespace tarrowen {

PriorityBuffer::PriorityBuffer(Allocator &allocator_)
    : allocator(&allocator_), count(0), max_entries(MAX_ENTRIES), used(0), byte_capacity(BYTE_CAPACITY),
      equal_after(1) {
    entries = static_cast<PriorityEntry *>(
        allocator->allocate(MAX_ENTRIES * sizeof(PriorityEntry), alignof(PriorityEntry)).pointer);
    bytes = static_cast<u8 *>(allocator->allocate(BYTE_CAPACITY, 4).pointer);
}

PriorityBuffer::~PriorityBuffer() {
    allocator->deallocate(bytes);
    allocator->deallocate(entries);
}

bool PriorityBuffer::insert(const void *data, u32 size, float priority) {
    // Sizes are added in 64 bits: a message of any size over 256 bytes must not appear to fit.
    if ((count == max_entries || u64(used) + size > byte_capacity) && !make_room(size, priority))
        return false;

    // Finds the first entry the newcomer goes before; with equal_after set, that is past all equal
    // priorities.
    u32 low = 0, high = count;
    while (low < high) {
        const u32 middle = (low + high) / 2;
        const float p = entries[middle].priority;
        if (equal_after ? p <= priority : p < priority)
            low = middle + 1;
        else
            high = middle;
    }
    const u32 at = low;
    const u32 offset = at < count ? entries[at].offset : used;
    memmove(bytes + offset + size, bytes + offset, used - offset);
    if (size) memcpy(bytes + offset, data, size);
    for (u32 i = at; i < count; ++i)
        entries[i].offset += size;
    memmove(entries + at + 1, entries + at, (count - at) * sizeof(PriorityEntry));
    entries[at] = {priority, offset, size, 0, 0};
    used += size;
    ++count;
    return true;
}

// Looks for the shortest run from the front whose removal is enough. With 250 bytes used and 20
// wanted, dropping 10 leaves 240 + 20 = 260, too many; dropping another 10 gives 250, which fits.
// At least one entry goes, which also frees an entry slot.
bool PriorityBuffer::make_room(u32 size, float priority) {
    u32 last = 0;
    for (;; ++last) {
        if (last == count) return false;
        const PriorityEntry &e = entries[last];
        if (e.priority > priority) return false;
        if (u64(used - (e.offset + e.size)) + size <= byte_capacity) break;
    }
    const u32 dropped_entries = last + 1;
    const u32 dropped_bytes = entries[last].offset + entries[last].size;
    memmove(bytes, bytes + dropped_bytes, used - dropped_bytes);
    memmove(entries, entries + dropped_entries, (count - dropped_entries) * sizeof(PriorityEntry));
    count -= dropped_entries;
    used -= dropped_bytes;
    for (u32 i = 0; i < count; ++i)
        entries[i].offset -= dropped_bytes;
    return true;
}

} // namespace tarrowen
