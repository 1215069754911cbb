#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// Entries addressed by stable ids and kept dense for linear passes. `index` maps an id to its
// position in the dense arrays, or for a free id links to the next free id; released ids are
// handed out again last-released first. Entries are plain data: a release moves the last entry
// into the hole by copy.
template <typename T> struct HandlePool {
    explicit HandlePool(Allocator &a) : index(a), free_head(0), ids(a), entries(a) {}

    u32 allocate() {
        const u32 id = free_head;
        if (id >= index.size()) {
            index.resize(id + 1);
            free_head = id + 1;
        } else {
            free_head = index[id];
        }
        index[id] = entries.size();
        ids.push_back(id);
        entries.push_back(T{});
        return id;
    }

    void release(u32 id) {
        const u32 at = index[id];
        const u32 last = entries.size() - 1;
        if (at != last) {
            entries[at] = entries[last];
            ids[at] = ids[last];
            index[ids[at]] = at;
        }
        entries.pop_back();
        ids.pop_back();
        index[id] = free_head;
        free_head = id;
    }

    T &operator[](u32 id) { return entries[index[id]]; }
    const T &operator[](u32 id) const { return entries[index[id]]; }
    u32 size() const { return entries.size(); }

    Array<u32> index;
    u32 free_head;
    Array<u32> ids; // position -> id
    Array<T> entries;
};

} // namespace tarrowen
