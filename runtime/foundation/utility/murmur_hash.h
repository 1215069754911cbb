#pragma once

#include "foundation/types.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace tarrowen {

// MurmurHash64A. Constant-evaluable so that ids of literal names can be made at compile time with
// the same value as at run time.
constexpr u64 murmur_hash_64(const char *bytes, i32 length, u64 seed) {
    constexpr u64 m = 0xC6A4A7935BD1E995ull;
    constexpr int r = 47;
    u64 h = seed ^ (u64(i64(length)) * m);
    const i32 blocks = length / 8;
    for (i32 i = 0; i < blocks; ++i) {
        const char *p = bytes + 8 * i;
        // A little-endian block. GCC does not merge the byte loads into one, so at run time the
        // block is one unaligned load (byte-swapped on big-endian targets).
        u64 k = 0;
        if (std::is_constant_evaluated()) {
            for (int b = 7; b >= 0; --b)
                k = (k << 8) | u8(p[b]);
        } else {
            memcpy(&k, p, 8);
            if constexpr (std::endian::native == std::endian::big) k = __builtin_bswap64(k);
        }
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const char *tail = bytes + 8 * blocks;
    switch (length & 7) {
    case 7:
        h ^= u64(u8(tail[6])) << 48;
        [[fallthrough]];
    case 6:
        h ^= u64(u8(tail[5])) << 40;
        [[fallthrough]];
    case 5:
        h ^= u64(u8(tail[4])) << 32;
        [[fallthrough]];
    case 4:
        h ^= u64(u8(tail[3])) << 24;
        [[fallthrough]];
    case 3:
        h ^= u64(u8(tail[2])) << 16;
        [[fallthrough]];
    case 2:
        h ^= u64(u8(tail[1])) << 8;
        [[fallthrough]];
    case 1:
        h ^= u64(u8(tail[0]));
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

inline u64 murmur_hash_64(const void *bytes, i32 length, u64 seed) {
    return murmur_hash_64(static_cast<const char *>(bytes), length, seed);
}

// MurmurHash2, 32-bit. Hashes string and byte keys of hash maps.
u32 murmur_hash_32(const void *bytes, u32 length, u32 seed);

} // namespace tarrowen
