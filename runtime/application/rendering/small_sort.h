#pragma once

#include "foundation/collection/stable_sort.h"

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
    stable_sort_detail::insertion_sort(items, n, less);
}

} // namespace tarrowen
