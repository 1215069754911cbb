/*
 * Searches and edits flat blocks of zero-terminated key and value strings, and rebuilds a block
 * from numbered datagram chunks. Lookup, removal and replacement walk the pairs from the front
 * through pair_at. A pointer from find leads into the block itself and holds only until the block
 * changes.
 */
#include "application/network/lan_lobby_data.h"

#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen::lan_lobby {

// `at` must not exceed the block's size, or n - at wraps. For the bytes "a\0bc\0" and at 0, value
// becomes 2 and end 5.
bool pair_at(const Array<u8> &block, u32 at, u32 &value, u32 &end) {
    const u8 *base = block.begin();
    const u32 n = block.size();
    const void *z = memchr(base + at, 0, n - at);
    if (!z) return false;
    value = u32(static_cast<const u8 *>(z) - base) + 1;
    if (value >= n) return false;
    const void *z2 = memchr(base + value, 0, n - value);
    if (!z2) return false;
    end = u32(static_cast<const u8 *>(z2) - base) + 1;
    return true;
}

namespace {

i32 find_pair(const Array<u8> &block, const char *key, u32 &value, u32 &end) {
    for (u32 at = 0; at < block.size(); at = end) {
        if (!pair_at(block, at, value, end)) return -1;
        if (strcmp(reinterpret_cast<const char *>(block.begin() + at), key) == 0) return i32(at);
    }
    return -1;
}

} // namespace

const char *find(const Array<u8> &block, const char *key) {
    u32 value, end;
    return find_pair(block, key, value, end) < 0 ? nullptr
                                                 : reinterpret_cast<const char *>(block.begin() + value);
}

void remove(Array<u8> &block, const char *key) {
    u32 value, end;
    const i32 at = find_pair(block, key, value, end);
    if (at < 0) return;
    // The tail moves down before the block shrinks; shrinking first would cut off bytes still to
    // be moved.
    memmove(block.begin() + at, block.begin() + end, block.size() - end);
    block.resize(block.size() - (end - u32(at)));
}

bool set(Array<u8> &block, const char *key, const char *value) {
    const char *held = find(block, key);
    if (held && strcmp(held, value) == 0) return false;
    // A changed key moves to the end, so the order of pairs, and with it the hash, depends on the
    // order of edits.
    remove(block, key);
    const u8 *k = reinterpret_cast<const u8 *>(key);
    const u8 *v = reinterpret_cast<const u8 *>(value);
    block.insert(block.end(), k, k + strlen(key) + 1);
    block.insert(block.end(), v, v + strlen(value) + 1);
    return true;
}

u64 hash(const u8 *bytes, u32 size) {
    return size ? murmur_hash_64(reinterpret_cast<const char *>(bytes), i32(size), 0) : 0;
}

bool receive_chunk(Array<u8> &block, const u8 *datagram, u32 size) {
    if (size < CHUNK_HEADER) return false;
    const u32 total = read_u32(datagram + 1);
    const u32 index = read_u16(datagram + 5);
    // A total of 2500 gives 3 chunks, the last of 452 bytes; a total of 0 gives none, so every
    // index is refused.
    const u32 chunks = (total + CHUNK_SIZE - 1) / CHUNK_SIZE;
    if (total > MAX_BLOCK_SIZE || index >= chunks) return false;
    // A broken chunk leaves the block as it was: a short datagram must not size it.
    const u32 length = index + 1 == chunks ? total - CHUNK_SIZE * (chunks - 1) : CHUNK_SIZE;
    if (size - CHUNK_HEADER < length) return false;
    block.resize(total);
    memcpy(block.begin() + CHUNK_SIZE * index, datagram + CHUNK_HEADER, length);
    return true;
}

const char *address_text(const NetworkAddress &a) {
    return temp_printf("%i.%i.%i.%i:%i", int(a.address >> 24), int((a.address >> 16) & 0xFF),
                       int((a.address >> 8) & 0xFF), int(a.address & 0xFF), int(a.port));
}

} // namespace tarrowen::lan_lobby
