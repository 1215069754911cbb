#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class Unit;

// A weak handle of a unit: the slot of the process-wide unit table in bits 0-15 and the slot's
// generation (0 to 16383) in bits 16-29. Resolving it gives null once the unit is gone or its
// slot went to another unit.
using UnitReference = u32;

enum : u32 {
    UNIT_REFERENCE_NONE = 0xFFFF,
    UNIT_TABLE_SIZE = 65536,
    UNIT_TABLE_SLOTS = 65535, // slot 65535 is never issued: its reference would read as none
    UNIT_GENERATION_LIMIT = 16384,
};

namespace unit_reference {

struct UnitTableEntry {
    u32 generation; // 0 while never issued
    u32 further;    // 1 for a slot the plug-in API issued beside the unit's own
    Unit *unit;     // null while free
};
static_assert(sizeof(UnitTableEntry) == 16);

// The table; null while none exists. Read here so that resolving a handle, which every unit
// binding does once or twice a call, is a load and a compare at the call site.
extern UnitTableEntry *table;

// The table's storage, zero-filled; the application makes it at construction and frees it at
// destruction, and no unit may live outside that span.
void create_table(Allocator &allocator);
void destroy_table(Allocator &allocator);

// Issues the next free slot at or after the cursor for the unit. A full table is fatal.
UnitReference allocate(Unit *unit);
// Frees the slot of the reference; the generation stays, so stale handles fail once it is reused.
// Nothing for the none reference.
void release(UnitReference reference);
// The unit, or null when the reference is none, stale or released (or no table exists).
inline Unit *dereference(UnitReference reference) {
    if (reference == UNIT_REFERENCE_NONE || !table) return nullptr;
    const UnitTableEntry &entry = table[reference & 0xFFFF];
    return entry.generation == reference >> 16 ? entry.unit : nullptr;
}

// Frees a unit's own reference and every further slot that the plug-in API issued for it.
void release_unit(Unit *unit, UnitReference own);

// The plug-in API's further references: a second slot for the unit that `reference` resolves to,
// and the removal of one. A reference that does not resolve is fatal, naming `function`.
UnitReference add_reference(const char *function, UnitReference reference);
void remove_reference(const char *function, UnitReference reference);

// Taken slots.
u32 live_count();

// Zeroes the table and sets the cursor and the counters back to their start.
void reset_for_tests();
// Stands in for `generation` earlier issues of the slot.
void set_generation_for_tests(u32 slot, u32 generation);

} // namespace unit_reference

} // namespace tarrowen
