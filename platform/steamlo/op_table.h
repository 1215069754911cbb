#pragma once

#include "steamlo/wire.h"

#include <cstddef>

namespace steamlo {

// Whether a table of handlers holds one entry an op, in op order from `first`, so that an op's
// entry is table[op - first]: the check both of the core's tables (its ops and its hooks) make at
// compile time.
template <class Entry, size_t N> constexpr bool in_op_order(const Entry (&table)[N], u32 first, u32 count) {
    if (N != count) return false;
    for (u32 i = 0; i < count; ++i)
        if (table[i].op != first + i) return false;
    return true;
}

} // namespace steamlo
