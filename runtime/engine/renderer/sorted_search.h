#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The first position in a table sorted by a u32 key whose key is not below `key`; the size when
// every key is below. Render tables are sorted by name id and searched this way.
template <typename T, typename KeyOf> u32 lower_bound_by_key(const T *table, u32 size, u32 key, KeyOf key_of) {
    u32 low = 0, high = size;
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        if (key_of(table[middle]) < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace tarrowen
