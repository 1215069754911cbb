/*
 * Keeps typed values in one flat block that refers to its own bytes by offset, so it holds no
 * pointers. Ids and slots grow up from the header while byte strings grow down from the end, and a
 * value fits as long as the two do not meet. A block starts with init and is edited in place by
 * set; when set runs out of room, rebuild can carry the values over to another block. What get
 * returns points into the block, so a later set may move or overwrite it.
 */
#include "application/entity/property_block.h"

#include <cstring>

namespace tarrowen {
namespace property_block {

namespace {

Header &header(void *block) {
    return *static_cast<Header *>(block);
}
u8 *bytes(void *block) {
    return static_cast<u8 *>(block);
}
u32 *ids(void *block) {
    return reinterpret_cast<u32 *>(bytes(block) + HEADER_BYTES);
}
// Slots start right after the ids, so they move whenever the count changes.
u8 *slot(void *block, u32 i) {
    return bytes(block) + HEADER_BYTES + 4 * header(block).count + 8 * i;
}
u32 slot_type(const u8 *s) {
    u32 t;
    memcpy(&t, s, 4);
    return t;
}
void string_of(const u8 *s, u16 &offset, u16 &size) {
    memcpy(&offset, s + 4, 2);
    memcpy(&size, s + 6, 2);
}
u32 free_space(void *block) {
    const Header &h = header(block);
    return h.capacity - h.data_used - h.header_used;
}
i32 find(void *block, u32 id) {
    for (u32 i = 0; i < header(block).count; ++i)
        if (ids(block)[i] == id) return i32(i);
    return -1;
}

} // namespace

void init(void *block, u32 capacity) {
    memset(block, 0, capacity);
    header(block).capacity = capacity;
    header(block).header_used = HEADER_BYTES;
}

bool set(void *block, u32 id, const PropertyValue &value) {
    Header &h = header(block);
    i32 found = find(block, id);
    if (value.type == PropertyValue::NONE) {
        if (found < 0) return true;
        // While count is unchanged, slot still addresses the old layout. With three properties the
        // slots start at byte 28; once the last one has filled the gap, the remaining two move to
        // byte 24, so count may drop only afterwards.
        const u32 last = h.count - 1;
        ids(block)[found] = ids(block)[last];
        memmove(slot(block, u32(found)), slot(block, last), 8);
        // The slot array starts right after the ids: it moves down by one id.
        memmove(bytes(block) + HEADER_BYTES + 4 * last, slot(block, 0), 8 * u64(last));
        --h.count;
        h.header_used -= SLOT_BYTES;
        return true;
    }
    const u32 type = value.type;
    const bool is_string = type == PropertyValue::STRING || type == PropertyValue::FLOATS;
    // A 5-byte string takes 8 bytes, and 8 is also the size its slot records, so a later string of
    // up to 8 bytes fits in place.
    const u64 rounded = (value.size + 3) & ~u64(3);
    if (found < 0) {
        // Room for the slot and the bytes, so that a failed set leaves no empty slot behind.
        if (free_space(block) < SLOT_BYTES + (is_string ? rounded : 0)) return false;
        // The slots move up first because the new id takes the first four bytes of the old slot
        // array: with two properties that is byte 24, and the slots then start at byte 28.
        u8 *slots = slot(block, 0);
        memmove(slots + 4, slots, 8 * u64(h.count));
        ids(block)[h.count] = id;
        found = i32(h.count);
        ++h.count;
        h.header_used += SLOT_BYTES;
        // A zeroed slot has type NONE, so the reuse test below does not take leftover bytes for a
        // stored string.
        memset(slot(block, u32(found)), 0, 8);
    }
    u8 *s = slot(block, u32(found));
    if (type == PropertyValue::BOOL) {
        memcpy(s, &type, 4);
        memcpy(s + 4, value.data, 1);
        return true;
    }
    if (type == PropertyValue::FLOAT) {
        memcpy(s, &type, 4);
        memcpy(s + 4, value.data, 4);
        return true;
    }
    const u32 stored = slot_type(s);
    if (stored == PropertyValue::STRING || stored == PropertyValue::FLOATS) {
        u16 offset, size;
        string_of(s, offset, size);
        if (value.size <= size) {
            memcpy(bytes(block) + offset, value.data, value.size);
            // The number of floats follows from the size, so it has to shrink with the value; a
            // byte string ends at its terminator and keeps the room it had.
            if (type == PropertyValue::FLOATS) {
                const u16 new_size = u16(value.size);
                memcpy(s + 6, &new_size, 2);
            }
            memcpy(s, &type, 4);
            return true;
        }
    }
    if (rounded > free_space(block)) return false;
    h.data_used += u32(rounded);
    // In a block of 128 bytes without strings, the first 8-byte string gets offset 120.
    const u16 offset = u16(h.capacity - h.data_used), size = u16(rounded);
    memcpy(bytes(block) + offset, value.data, value.size);
    memcpy(s, &type, 4);
    memcpy(s + 4, &offset, 2);
    memcpy(s + 6, &size, 2);
    return true;
}

PropertyValue get(const void *constant_block, u32 id) {
    void *block = const_cast<void *>(constant_block);
    const i32 found = find(block, id);
    if (found < 0) return {PropertyValue::NONE, nullptr, 0};
    const u8 *s = slot(block, u32(found));
    const u32 type = slot_type(s);
    if (type == PropertyValue::BOOL) return {type, s + 4, 1};
    if (type == PropertyValue::FLOAT) return {type, s + 4, 4};
    u16 offset, size;
    string_of(s, offset, size);
    return {type, bytes(block) + offset, size};
}

bool rebuild(const void *constant_from, void *to) {
    void *from = const_cast<void *>(constant_from);
    for (u32 i = 0; i < header(from).count; ++i)
        if (!set(to, ids(from)[i], get(from, ids(from)[i]))) return false;
    return true;
}

bool validate(const void *constant_block, u32 available) {
    void *block = const_cast<void *>(constant_block);
    if (available < HEADER_BYTES) return false;
    Header h;
    memcpy(&h, block, sizeof h);
    if (h.capacity < HEADER_BYTES || h.capacity > available || h.capacity > MAX_CAPACITY) return false;
    // Bounding count first keeps the multiplication from overflowing: 128 bytes hold at most (128
    // - 16) / 12 = 9 properties. header_used then cannot exceed capacity, which the next
    // subtraction relies on.
    if (h.count > (h.capacity - HEADER_BYTES) / SLOT_BYTES ||
        h.header_used != HEADER_BYTES + SLOT_BYTES * h.count)
        return false;
    if (h.data_used > h.capacity - h.header_used) return false;
    for (u32 i = 0; i < h.count; ++i) {
        // Read through the copied header: spawn data packs blocks back to back, unaligned.
        const u8 *s = bytes(block) + HEADER_BYTES + 4 * h.count + 8 * i;
        const u32 type = slot_type(s);
        if (type == PropertyValue::NONE || type > PropertyValue::FLOATS) return false;
        if (type < PropertyValue::STRING) continue;
        u16 offset, size;
        string_of(s, offset, size);
        if (offset < h.capacity - h.data_used || u32(offset) + size > h.capacity) return false;
    }
    return true;
}

} // namespace property_block
} // namespace tarrowen
