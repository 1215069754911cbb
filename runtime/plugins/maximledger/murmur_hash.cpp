/*
 * Hashes a run of bytes to 32 bits: whole four-byte words first, then the one to three bytes left
 * over, then a final mix.
 */
#include "murmur_hash.h"

#include <cstring>

namespace maximledger_plugin {

uint32_t murmur_hash_32(const void *data, uint32_t length, uint32_t seed) {
    const uint32_t m = 0x5bd1e995;
    const int r = 24;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    uint32_t h = seed ^ length;
    for (; length >= 4; length -= 4, bytes += 4) {
        uint32_t k;
        memcpy(&k, bytes, 4); // x86-64 is little-endian, as the hash reads its words
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    }
    // With 7 bytes one word is gone and 3 remain, so every case runs, from bytes[2] down to
    // bytes[0].
    switch (length) {
    case 3:
        h ^= uint32_t(bytes[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(bytes[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= bytes[0];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

} // namespace maximledger_plugin
