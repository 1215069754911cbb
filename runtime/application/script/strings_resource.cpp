/*
 * Finds a text by binary search over the sorted entry table, reading the compiled bytes in place.
 * The result points into `data`, so it lives only as long as that memory.
 */
#include "application/script/strings_resource.h"

#include <cstring>

namespace tarrowen::strings_resource {

namespace {

enum : u32 { COUNT_OFFSET = 4, ENTRIES_OFFSET = 8, ENTRY_SIZE = 8 };

// Compiled data is 4-aligned, but nothing here relies on it.
u32 read_u32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

const char *find_text(const void *data, u64 size, u32 key_id) {
    const u8 *bytes = static_cast<const u8 *>(data);
    if (!bytes || size < ENTRIES_OFFSET) return nullptr;
    const u32 count = read_u32(bytes + COUNT_OFFSET);
    // Dividing the size avoids an overflow in count * ENTRY_SIZE: 24 bytes leave room for 2
    // entries.
    if (count > (size - ENTRIES_OFFSET) / ENTRY_SIZE) return nullptr;

    const u8 *entries = bytes + ENTRIES_OFFSET;
    u32 lower = 0, upper = count;
    while (lower < upper) {
        const u32 middle = lower + (upper - lower) / 2;
        const u32 key = read_u32(entries + u64(middle) * ENTRY_SIZE);
        if (key_id < key) {
            upper = middle;
        } else if (key_id > key) {
            lower = middle + 1;
        } else {
            const u32 offset = read_u32(entries + u64(middle) * ENTRY_SIZE + 4);
            if (offset >= size) return nullptr;
            const char *text = reinterpret_cast<const char *>(bytes + offset);
            // The search for the terminator stops at the data's end, and the offset test above
            // leaves it at least one byte.
            return memchr(text, 0, size - offset) ? text : nullptr;
        }
    }
    return nullptr;
}

} // namespace tarrowen::strings_resource
