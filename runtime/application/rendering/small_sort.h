#pragma once

#include "foundation/types.h"

#include <algorithm>

namespace tarrowen {

// Sorts with `less`. Short ranges (the usual case for per-view lists) use an insertion sort, which
// keeps equivalent elements in their order so that a view's result does not depend on the library's
// sort; longer ranges fall back to an introspective sort.
template <typename T, typename Less> void small_sort(T *items, u32 n, Less less) {
    if (n > 32) {
        std::sort(items, items + n, less);
        return;
    }
    for (u32 i = 1; i < n; ++i) {
        T item = items[i];
        u32 j = i;
        for (; j > 0 && less(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

} // namespace tarrowen
