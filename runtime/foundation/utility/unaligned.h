#pragma once

#include "foundation/types.h"

#include <cstring>

namespace tarrowen {

// Reads and writes of a value at a byte offset, for record payloads and prepared headers whose
// fields need not be aligned.
template <typename T> T load_unaligned(const void *base, u32 offset) {
    T v;
    memcpy(&v, static_cast<const u8 *>(base) + offset, sizeof v);
    return v;
}

template <typename T> void store_unaligned(void *base, u32 offset, const T &value) {
    memcpy(static_cast<u8 *>(base) + offset, &value, sizeof value);
}

} // namespace tarrowen
