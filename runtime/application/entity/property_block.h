#pragma once

#include "application/entity/property_value.h"

namespace tarrowen {

// A self-contained block of named values, the same in memory and in compiled entity data:
//   u32 capacity, u32 count, u32 data used, u32 header used (16 + 12 x count),
//   count u32 ids, count 8-byte slots {u32 type, 4 bytes}, free space, the data area (growing down
//   from the end). Types 1 and 2 sit in the slot; byte strings (3, 4) as {u16 offset, u16 size}
//   into the data area, sizes rounded up to 4. Removed bytes are reclaimed only by a rebuild.
namespace property_block {

enum : u32 { HEADER_BYTES = 16, SLOT_BYTES = 12, FIRST_CAPACITY = 128, MAX_CAPACITY = 65536 };

struct Header {
    u32 capacity;
    u32 count;
    u32 data_used;
    u32 header_used;
};

// Zeroes `capacity` bytes and makes them an empty block.
void init(void *block, u32 capacity);
// False when the value does not fit (type 0 removes and always succeeds).
bool set(void *block, u32 id, const PropertyValue &value);
// {0, null, 0} when absent.
PropertyValue get(const void *block, u32 id);
// Sets every property of `from` into the empty block `to`, in order, compacting the data area.
bool rebuild(const void *from, void *to);
// Whether a block from outside data holds together: its capacity within `available` bytes and the
// block limit, its header consistent, every slot's type known and every byte string inside it.
bool validate(const void *block, u32 available);

} // namespace property_block
} // namespace tarrowen
