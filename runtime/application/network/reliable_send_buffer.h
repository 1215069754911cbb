#pragma once

#include "application/network/byte_ring.h"
#include "application/network/small_copy.h"
#include "foundation/types.h"

namespace tarrowen {

class Allocator;

// A connection's reliable bytes, each written once, when its message is queued. One ring holds, in
// stream order, the reliable parts of the sent packets not yet acknowledged (packet order), then
// the messages waiting for a datagram (queue order); a datagram copies its reliable part straight
// out of the ring, and a resend reads the same bytes there again. Message and packet sizes live in
// two small index rings beside it.
//
// The queue and the sent packets each count their bytes as before they shared a ring: a record
// header per message or packet beside its bytes, each side up to `capacity`. The byte ring is twice
// that, so that what both sides admit always fits.
struct ReliableSendBuffer {
    enum : u32 { RECORD_HEADER = 8 }; // what a message or a sent packet counts beyond its bytes

    struct Entry {
        u32 id; // message id in the queue, packet id among the sent
        u32 size;
    };
    // A ring of entries that grows when full.
    struct EntryRing {
        Entry *entries = nullptr;
        u32 mask = 0; // capacity - 1, a power of two
        u32 head = 0, tail = 0;
        u32 count() const { return tail - head; }
        bool empty() const { return head == tail; }
        const Entry &at(u32 i) const { return entries[(head + i) & mask]; }
        const Entry &front() const { return entries[head & mask]; }
    };

    ReliableSendBuffer(Allocator &allocator, u32 capacity);
    ~ReliableSendBuffer();
    ReliableSendBuffer(const ReliableSendBuffer &) = delete;
    ReliableSendBuffer &operator=(const ReliableSendBuffer &) = delete;

    // The queue -----------------------------------------------------------------------------------
    bool queue_empty() const { return queued.empty(); }
    // False when the message does not fit the queue's count; nothing is written then.
    bool push(u32 message_id, const void *data, u32 size) {
        if (!fits_inline(size)) return push_slow(message_id, data, size);
        push_inline(message_id, data, size);
        return true;
    }
    // The common case: a small message that fits the queue's count, before the storage's end, with
    // room in the entry ring. It is checked before anything is written and stays free of calls, so
    // that a caller's fast path keeps to a few registers.
    bool fits_inline(u32 size) const {
        return size <= 64 && size < bytes.capacity - write_offset && queued.count() <= queued.mask &&
               size + RECORD_HEADER <= capacity - queued_bytes;
    }
    void push_inline(u32 message_id, const void *data, u32 size) {
        queued.entries[queued.tail++ & queued.mask] = {message_id, size};
        queued_bytes += size + RECORD_HEADER;
        small_copy(bytes.storage + write_offset, data, size);
        write_offset += size;
        bytes.write_position += size;
    }
    // Whether the message is still waiting for a datagram: the queue holds consecutive ids.
    bool is_queued(u32 message_id) const {
        return !queued.empty() && message_id - queued.front().id < queued.count();
    }
    // Takes the `count` oldest messages, of `n` bytes, into the packet being built: their bytes
    // follow those already taken.
    void take(u32 count, u32 n) {
        queued.head += count;
        queued_bytes -= n + count * RECORD_HEADER;
    }
    // Copies `n` bytes of the packet being built, from its `offset`th byte on.
    void copy_taken(u32 offset, u8 *out, u32 n) const { copy_out(sent_end + offset, out, n); }
    void clear_queue();

    // The sent packets --------------------------------------------------------------------------
    bool sent_empty() const { return sent.empty(); }
    // Records the packet being built, of the `size` bytes taken for it. False, and its bytes are
    // dropped, when the sent packets cannot count them.
    bool record(u32 packet_id, u32 size);
    // The oldest sent packet leaves, acknowledged.
    void pop_sent() {
        bytes.read_position += sent.front().size;
        sent_bytes -= sent.front().size + RECORD_HEADER;
        ++sent.head;
        if (bytes.empty()) start_at_front();
    }
    // `at` is a stream position: a sent packet's bytes follow the older ones' from the read position
    // on, the queued messages' from `sent_end` on.
    void copy_out(u64 at, u8 *out, u32 n) const { bytes.peek(at, out, n); }

    u32 capacity; // of the queue and of the sent packets each, record headers counted
    u32 queued_bytes;
    u32 sent_bytes;
    EntryRing queued;
    EntryRing sent;
    // From its read position, the oldest unacknowledged byte, to its write position; twice `capacity`.
    ByteRing bytes;
    u64 sent_end;     // stream position of the first queued byte
    u32 write_offset; // the write position mod the ring's capacity
    Allocator *allocator;

private:
    bool push_slow(u32 message_id, const void *data, u32 size);
    void grow(EntryRing &ring);
    // Called whenever the ring empties.
    void start_at_front();
    // Removes the `n` bytes at `sent_end`, moving the queued bytes behind them down.
    void drop_taken(u32 n);
};

} // namespace tarrowen
