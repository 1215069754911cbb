/*
 * Keeps linked chains of typed entries inside one byte array, with offsets in place of pointers. A
 * lookup starts at a node word, follows the next offsets and updates, replaces or appends an
 * entry. Replaced entries go onto a free list threaded through their own bytes, and new entries
 * take from it before the array grows. A payload address therefore lasts only until the next
 * growth, while an offset stays good until its entry is freed.
 */
#include "foundation/utility/dynamic_data_store.h"

#include <cstring>

namespace tarrowen {

namespace {

// Copying the bytes avoids any demand on the alignment or type of the storage.
u32 read_word(const Array<u8> &a, u32 offset) {
    u32 v;
    memcpy(&v, a.data() + offset, 4);
    return v;
}

void write_u32(Array<u8> &a, u32 offset, u32 v) {
    memcpy(a.data() + offset, &v, 4);
}

enum : u32 { KEY = 0, NEXT = 4, TYPE = 8, SIZE = 12 };

} // namespace

DynamicDataStore::DynamicDataStore(Allocator &a) : bytes(a), buffer(nullptr), free_head(NONE) {
    bytes.resize(8);
    // The resize leaves zero here, which would read as an entry at offset 0; NONE marks the chain
    // as empty.
    write_u32(bytes, 0, NONE);
}

// Nothing is written to the array, so it must already hold a node before a value is set. The free
// list starts empty, whatever blocks the array had freed before.
DynamicDataStore::DynamicDataStore(Array<u8> &external)
    : bytes(external.allocator()), buffer(&external), free_head(NONE) {}

u32 DynamicDataStore::allocate(Array<u8> &bytes, u32 &free_head, u32 size) {
    u32 link = NONE; // NONE: the head itself
    for (u32 block = free_head; block != NONE; block = read_word(bytes, block + 4)) {
        // Blocks are neither split nor merged: a free block of 24 bytes serves a request for 24,
        // not one for 20.
        if (read_word(bytes, block) != size) {
            link = block + 4;
            continue;
        }
        u32 next = read_word(bytes, block + 4);
        if (link == NONE)
            free_head = next;
        else
            write_u32(bytes, link, next);
        return block;
    }
    u32 offset = bytes.size();
    bytes.resize(offset + size); // new bytes are zero
    return offset;
}

void DynamicDataStore::add_entry(u32 link, u32 key, u32 type, u32 size, const void *value) {
    // Rounds up to a multiple of 4: a 5-byte value gets 8 payload bytes and, with the header, a
    // block of 24.
    u32 padded = (size + 3) & ~3u;
    u32 offset = allocate(padded + HEADER_SIZE);
    Array<u8> &a = data(); // may have moved
    write_u32(a, link, offset);
    write_u32(a, offset + KEY, key);
    write_u32(a, offset + NEXT, NONE);
    write_u32(a, offset + TYPE, type);
    write_u32(a, offset + SIZE, padded);
    u8 *payload = a.data() + offset + HEADER_SIZE;
    // A reused block still holds old bytes, so the payload is cleared first and the padding behind
    // the value reads as zero.
    if (padded > size) memset(payload, 0, padded);
    memcpy(payload, value, size);
}

void DynamicDataStore::set_value(u32 node, u32 key, u32 type, u32 size, const void *value) {
    Array<u8> &a = data();
    u32 link = node;
    u32 entry = read_word(a, link);
    while (entry != NONE && read_word(a, entry + KEY) != key) {
        link = entry + NEXT;
        entry = read_word(a, link);
    }
    if (entry == NONE) {
        add_entry(link, key, type, size, value);
        return;
    }
    u32 stored = read_word(a, entry + SIZE);
    // The stored size is the padded one, so values whose size is a multiple of 4 can be rewritten
    // in place. A 5-byte value is stored as 8 and takes the path below.
    if (stored == size) {
        write_u32(a, entry + TYPE, type);
        memcpy(a.data() + entry + HEADER_SIZE, value, size);
        return;
    }
    // Unlink first: the next two writes replace the entry's key and next offset with the free
    // block's size and link.
    write_u32(a, link, read_word(a, entry + NEXT));
    write_u32(a, entry, stored + HEADER_SIZE);
    write_u32(a, entry + 4, free_head);
    free_head = entry;
    // The link still names the word that led to the removed entry; from there the walk reaches the
    // end of the chain.
    for (u32 next = read_word(a, link); next != NONE; next = read_word(a, link))
        link = next + NEXT;
    add_entry(link, key, type, size, value);
}

void DynamicDataStore::collect_by_type(u32 node, u32 type, Array<void *> &out) {
    for (u32 entry = read_word(data(), node); entry != NONE; entry = read_word(data(), entry + NEXT)) {
        u32 entry_type = read_word(data(), entry + TYPE);
        // A table's payload is itself a node, so its offset can be passed on as one. Asking for
        // the type TABLE collects nothing, because tables are entered and not listed.
        if (entry_type == TABLE)
            collect_by_type(entry + HEADER_SIZE, type, out);
        else if (entry_type == type)
            out.push_back(data().data() + entry + HEADER_SIZE);
    }
}

} // namespace tarrowen
