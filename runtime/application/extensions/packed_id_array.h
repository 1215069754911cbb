#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"

#include <cstring>

namespace tarrowen::extensions {

// Dense entries with stable ids: removal moves the last entry into the hole, and `slots` follows
// it, so an id keeps finding its entry. Free ids chain through `slots` and end at its size.
template <typename T> struct PackedIdArray {
    explicit PackedIdArray(Allocator &a) : slots(a), ids(a), entries(a) {}

    u32 add() {
        const u32 id = free_head;
        if (free_head >= slots.size()) {
            free_head = id + 1;
            slots.resize(id + 1);
        } else {
            free_head = slots[id];
        }
        entries.resize(entries.size() + 1);
        memset(static_cast<void *>(&entries.back()), 0, sizeof(T));
        slots[id] = entries.size() - 1;
        ids.push_back(id);
        return id;
    }

    void remove(u32 id) {
        const u32 i = slots[id];
        const u32 last = entries.size() - 1;
        if (i != last) {
            const T moved = entries[last];
            entries[last] = entries[i];
            entries[i] = moved;
            const u32 last_id = ids[last];
            const u32 slot = slots[id];
            slots[id] = slots[last_id];
            slots[last_id] = slot;
            ids[last] = ids[i];
            ids[i] = last_id;
        }
        entries.pop_back();
        ids.pop_back();
        slots[id] = free_head;
        free_head = id;
    }

    // Whether the id names a live entry: a free id's slot chains to another id, never back.
    bool contains(u32 id) const {
        return id < slots.size() && slots[id] < ids.size() && ids[slots[id]] == id;
    }
    T &lookup(u32 id) { return entries[slots[id]]; }

    Array<u32> slots; // live id: its entry's position; free id: the next free id
    Array<u32> ids;   // the id of each entry
    Array<T> entries;
    u32 free_head = 0;
};

} // namespace tarrowen::extensions
