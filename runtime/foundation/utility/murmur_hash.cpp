/*
 * Hashes a byte range four bytes at a time, then mixes in what is left.
 */
#include "foundation/utility/murmur_hash.h"

#include <cstring>

namespace tarrowen {

u32 murmur_hash_32(const void *bytes, u32 length, u32 seed) {
    const u32 m = 0x5BD1E995;
    const int r = 24;
    const u8 *p = static_cast<const u8 *>(bytes);
    u32 h = seed ^ length;
    u32 n = length;
    while (n >= 4) {
        // Copied with memcpy because `bytes` may be unaligned.
        u32 k;
        memcpy(&k, p, 4);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        p += 4;
        n -= 4;
    }
    // For length 7, one block leaves n at 3, and the cases fall through to fold in all three
    // bytes.
    switch (n) {
    case 3:
        h ^= u32(p[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= u32(p[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= u32(p[0]);
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

} // namespace tarrowen
