#pragma once

#include "foundation/types.h"

#include <cstring>

namespace tarrowen {

// Copies n bytes between buffers that do not overlap. Up to 64 bytes go inline in a few
// overlapping fixed-size moves: reliable messages are mostly that small, and a library call per
// message cost more than the copy itself.
inline void small_copy(void *to, const void *from, u32 n) {
    u8 *d = static_cast<u8 *>(to);
    const u8 *s = static_cast<const u8 *>(from);
    if (n > 64) {
        memcpy(d, s, n);
    } else if (n >= 16) {
        memcpy(d, s, 16);
        if (n > 32) memcpy(d + 16, s + 16, 16);
        if (n > 48) memcpy(d + 32, s + 32, 16);
        memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        memcpy(d, s, 8);
        memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        memcpy(d, s, 4);
        memcpy(d + n - 4, s + n - 4, 4);
    } else if (n) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

} // namespace tarrowen
