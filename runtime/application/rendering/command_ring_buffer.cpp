/*
 * Passes records of varying size from writers to a reader through one block of memory, with every
 * operation under the same lock. The reader finds each record through the link before it, so it
 * needs no wrap logic of its own. The two events follow whether write, read or reset finds or
 * leaves the ring empty.
 */
#include "application/rendering/command_ring_buffer.h"

#include <cstring>

namespace tarrowen {

CommandRingBuffer::CommandRingBuffer(Allocator &a, u32 capacity)
    : allocator(&a), start(static_cast<u8 *>(a.allocate(u64(capacity) + 8, 4).pointer)), capacity(capacity),
      write_position(start), read_position(start), lock(4000),
      drained(true, true, "render interface ring buffer"), data(true, false, "render interface ring buffer") {
}

CommandRingBuffer::~CommandRingBuffer() {
    allocator->deallocate(start);
}

bool CommandRingBuffer::write(const RenderCommandHeader &record) {
    ScopedLock l(lock);
    if (read_position == write_position) {
        drained.reset();
        data.set();
    }
    const u64 need = u64(record.size) + 8;
    const u64 room = u64(start + capacity - write_position);
    u8 *link = nullptr;
    bool fits;
    // With capacity 1000, write_position at 960 and a 40-byte record, need is 48 and room is 40,
    // so the record goes to the start, provided read_position is more than 48 bytes in. The link
    // stays at 960 and write_position ends at 40.
    if (room > need) {
        // Strictly greater, because a write_position that caught up with read_position would look
        // like an empty ring.
        fits = write_position >= read_position || u64(read_position - write_position) > need;
    } else {
        fits = write_position >= read_position && u64(read_position - start) > need;
        if (fits) {
            link = write_position;
            write_position = start;
        }
    }
    if (!fits) return false;
    if (!link) {
        link = write_position;
        write_position += 8;
    }
    memcpy(write_position, &record, record.size);
    memcpy(link, &write_position, 8);
    write_position += record.size;
    return true;
}

bool CommandRingBuffer::read(void *out) {
    ScopedLock l(lock);
    if (read_position == write_position) {
        data.reset();
        drained.set();
        return false;
    }
    memcpy(&read_position, read_position, 8);
    RenderCommandHeader header;
    memcpy(&header, read_position, sizeof header);
    memcpy(out, read_position, header.size);
    read_position += header.size;
    return true;
}

void CommandRingBuffer::reset() {
    ScopedLock l(lock);
    read_position = write_position = start;
    data.reset();
    drained.set();
}

} // namespace tarrowen
