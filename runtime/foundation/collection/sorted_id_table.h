#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// A flat table of (u32 key, u64 value) pairs in ascending key order, searched by bisection. Its owner
// hands out increasing keys (tokens from a counter), so appending keeps it sorted.
struct SortedIdTable {
    struct Pair {
        u32 key;
        u64 value;
    };

    explicit SortedIdTable(Allocator &a) : pairs(a) {}

    // The key must be above every key present.
    void append(u32 key, u64 value);
    // The key's value, or 0 when absent.
    u64 get(u32 key) const;
    // False when the key was absent.
    bool remove(u32 key);

    Array<Pair> pairs;

private:
    // The key's index, or the table size when absent.
    u32 index_of(u32 key) const;
};

} // namespace tarrowen
