#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// A tree of typed values in one growable byte buffer. Every link is a u32 byte offset (0xFFFFFFFF
// for none), so the buffer may grow and move. The root node is the u32 at offset 0.
//
// Entry: {u32 key, u32 next, u32 type, u32 size (payload padded to 4)} then the payload. A nested
// table's payload is the node of its chain. A freed entry keeps {u32 whole size, u32 next free}.
struct DynamicDataStore {
    enum : u32 {
        NONE = 0xFFFFFFFF,
        TABLE = 0xFFFFFFFF,
        HEADER_SIZE = 16,
    };

    // Reserves the root node (8 bytes, the chain empty).
    explicit DynamicDataStore(Allocator &a);
    // A store over a byte array that another object owns.
    explicit DynamicDataStore(Array<u8> &external);
    DynamicDataStore(const DynamicDataStore &) = delete;
    DynamicDataStore &operator=(const DynamicDataStore &) = delete;

    // The array all operations work on. Owned bytes are reached through no pointer, so a store
    // relocates by byte copy like other engine containers.
    Array<u8> &data() { return buffer ? *buffer : bytes; }

    // The offset of a block of exactly `size` bytes: the first free block of that whole size,
    // unlinked and with its bytes as they were, else `size` zero bytes appended.
    static u32 allocate(Array<u8> &bytes, u32 &free_head, u32 size);
    u32 allocate(u32 size) { return allocate(data(), free_head, size); }

    // Appends an entry and stores its offset into the u32 at `link`.
    void add_entry(u32 link, u32 key, u32 type, u32 size, const void *value);
    // Updates the key's entry in the chain of `node` in place when the padded size matches; else
    // frees it and appends the value at the end of the chain.
    void set_value(u32 node, u32 key, u32 type, u32 size, const void *value);
    // Appends the payload addresses of all entries of `type` under `node`, nested tables depth
    // first. The addresses are valid until the buffer next grows.
    void collect_by_type(u32 node, u32 type, Array<void *> &out);

    Array<u8> bytes;
    Array<u8> *buffer; // null: the store's own bytes
    u32 free_head;
};

// The store that scripts see.
using DynamicData = DynamicDataStore;

} // namespace tarrowen
