#include "application/network/reliable_send_buffer.h"

#include "foundation/memory/allocator.h"

#include <cstring>

namespace tarrowen {

namespace {

// The entry rings start small and double as a link needs them.
const u32 FIRST_ENTRIES = 64;

} // namespace

ReliableSendBuffer::ReliableSendBuffer(Allocator &a, u32 capacity)
    : capacity(capacity), queued_bytes(0), sent_bytes(0), bytes(a, 2 * capacity), sent_end(0),
      write_offset(0), allocator(&a) {
    grow(queued);
    grow(sent);
}

ReliableSendBuffer::~ReliableSendBuffer() {
    allocator->deallocate(queued.entries);
    allocator->deallocate(sent.entries);
}

void ReliableSendBuffer::grow(EntryRing &ring) {
    const u32 old_capacity = ring.entries ? ring.mask + 1 : 0;
    const u32 new_capacity = old_capacity ? 2 * old_capacity : FIRST_ENTRIES;
    Entry *entries = static_cast<Entry *>(allocator->allocate(new_capacity * sizeof(Entry), 4).pointer);
    for (u32 i = 0; i < ring.count(); ++i)
        entries[i] = ring.at(i);
    if (ring.entries) allocator->deallocate(ring.entries);
    ring.tail = ring.count();
    ring.head = 0;
    ring.entries = entries;
    ring.mask = new_capacity - 1;
}

// An emptied ring starts over at the front of its storage: a link whose packets are all answered
// within a frame then reuses the same few cache lines. Positions only grow.
void ReliableSendBuffer::start_at_front() {
    if (!write_offset) return;
    bytes.write_position += bytes.capacity - write_offset;
    bytes.read_position = sent_end = bytes.write_position;
    write_offset = 0;
}

bool ReliableSendBuffer::push_slow(u32 message_id, const void *data, u32 size) {
    if (u64(size) + RECORD_HEADER > capacity - queued_bytes) return false;
    if (queued.count() > queued.mask) grow(queued);
    queued.entries[queued.tail++ & queued.mask] = {message_id, size};
    queued_bytes += size + RECORD_HEADER;
    bytes.poke(bytes.write_position, data, size);
    bytes.write_position += size;
    write_offset = u32(bytes.write_position % bytes.capacity);
    return true;
}

void ReliableSendBuffer::clear_queue() {
    queued.head = queued.tail;
    queued_bytes = 0;
    bytes.write_position = sent_end;
    write_offset = bytes.capacity ? u32(sent_end % bytes.capacity) : 0; // none queued without one
    if (bytes.empty()) start_at_front();
}

bool ReliableSendBuffer::record(u32 packet_id, u32 size) {
    if (capacity - sent_bytes < RECORD_HEADER + size) {
        drop_taken(size);
        return false;
    }
    if (sent.count() > sent.mask) grow(sent);
    sent.entries[sent.tail++ & sent.mask] = {packet_id, size};
    sent_bytes += RECORD_HEADER + size;
    sent_end += size;
    return true;
}

void ReliableSendBuffer::drop_taken(u32 n) {
    u8 chunk[1024];
    const u64 end = bytes.write_position;
    for (u64 from = sent_end + n; from < end;) {
        const u32 step = end - from < sizeof chunk ? u32(end - from) : u32(sizeof chunk);
        // The chunk lands below where it was read, on bytes already moved or dropped.
        bytes.peek(from, chunk, step);
        bytes.poke(from - n, chunk, step);
        from += step;
    }
    bytes.write_position = end - n;
    write_offset = u32(bytes.write_position % bytes.capacity);
    if (bytes.empty()) start_at_front();
}

} // namespace tarrowen
