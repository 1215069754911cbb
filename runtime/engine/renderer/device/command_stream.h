#pragma once

#include "engine/renderer/device/rps_data_pool.h"

#include <cstddef>
#include <cstring>

namespace tarrowen {

// The header in front of every record; the payload follows at `payload_offset`, aligned to 4, 8
// or 16 bytes from the start of the buffer.
struct CommandHeader {
    u32 kind;
    u32 total_size;     // header, padding and payload
    u32 payload_offset; // from the start of the record: 16 plus the padding
    u32 reserved;       // never written
};

enum : u32 { COMMAND_HEADER_SIZE = sizeof(CommandHeader), COMMAND_STREAM_INITIAL_CAPACITY = 10240 };
static_assert(COMMAND_HEADER_SIZE == 16);

// One record as a reader sees it.
struct CommandRecord {
    u32 kind;
    u32 position; // of the header
    u32 payload_size;
    void *payload;
};

// The growable byte stream of records the main thread and the render jobs write for the render
// thread. Its memory is an allocator buffer, or a block of the device's stream data pool.
struct CommandStream {
    using GrowCallback = void (*)(void *user_data, u32 needed);

    CommandStream(Allocator &a, u32 initial_capacity, RpsDataPool *pool);
    ~CommandStream();
    CommandStream(const CommandStream &) = delete;
    CommandStream &operator=(const CommandStream &) = delete;

    // Makes room for `needed` bytes: the larger of twice the capacity plus 10 and `needed`.
    void grow(u32 needed);

    // Appends a record and returns its payload, aligned to `alignment` (4, 8 or 16), to fill in.
    void *write(u32 kind, u32 payload_size, u32 alignment) {
        const u32 position = size;
        const u32 start = position + COMMAND_HEADER_SIZE;
        const u32 payload_offset =
            COMMAND_HEADER_SIZE + (((start + alignment - 1) & ~(alignment - 1)) - start);
        const u32 total = payload_offset + payload_size;
        if (position + total > capacity) grow(position + total);
        // Through a local: a byte store through `data` could otherwise be its own pointer's.
        u8 *const record = data + position;
        // The reserved word is left as it was.
        memcpy(record, &kind, 4);
        memcpy(record + offsetof(CommandHeader, total_size), &total, 4);
        memcpy(record + offsetof(CommandHeader, payload_offset), &payload_offset, 4);
        size = (position + total + 3) & ~3u;
        return record + payload_offset;
    }

    // The record at the read position, which then moves past it; false at the end.
    bool next_record(CommandRecord &out) {
        if (read_position >= size) return false;
        CommandHeader header;
        memcpy(&header, data + read_position, sizeof header);
        out = {header.kind, read_position, header.total_size - header.payload_offset,
               data + read_position + header.payload_offset};
        read_position = (read_position + header.total_size + 3) & ~3u;
        return true;
    }

    // Empties the stream; a pool block is given back, so the next write takes a fresh best fit.
    void reset();

    Allocator *allocator;
    u8 *data;
    u32 capacity;
    u32 size;
    u32 read_position;
    RpsDataPool *pool;
    RpsBlock block;
    u8 from_pool;
    GrowCallback grow_callback;
    void *callback_user_data;
};

// A record's payload head, whatever its alignment in the stream.
template <typename Record> Record load_record(const void *payload) {
    Record r;
    memcpy(&r, payload, sizeof r);
    return r;
}

// Appends a record of `kind` with the head and `tail` more bytes at the head's alignment;
// returns the payload.
template <typename Record> u8 *write_record(CommandStream &s, u32 kind, const Record &head, u32 tail = 0) {
    u8 *p = static_cast<u8 *>(s.write(kind, u32(sizeof head) + tail, alignof(Record)));
    memcpy(p, &head, sizeof head);
    return p;
}

} // namespace tarrowen
