#include "application/unit/unit_reference.h"

#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

namespace {

u32 cursor = 0;
u32 taken = 0;
u32 further_taken = 0;

} // namespace

namespace unit_reference {

UnitTableEntry *table = nullptr;

void create_table(Allocator &allocator) {
    const u64 size = u64(UNIT_TABLE_SIZE) * sizeof(UnitTableEntry);
    table = static_cast<UnitTableEntry *>(allocator.allocate(size, 16).pointer);
    memset(static_cast<void *>(table), 0, size);
    cursor = 0; // a fresh table starts its search at slot 0, as at process start
    taken = 0;
    further_taken = 0;
}

void destroy_table(Allocator &allocator) {
    if (!table) return;
    allocator.deallocate(table);
    table = nullptr;
}

UnitReference allocate(Unit *unit) {
    // The search below would never end on a full table.
    TW_ASSERT(taken < UNIT_TABLE_SLOTS, "Unit table full (65535 live units)");
    u32 slot = cursor;
    while (table[slot].unit)
        slot = (slot + 1) % UNIT_TABLE_SLOTS;
    UnitTableEntry &entry = table[slot];
    entry.generation = entry.generation + 1 >= UNIT_GENERATION_LIMIT ? 0 : entry.generation + 1;
    entry.unit = unit;
    entry.further = 0;
    cursor = (slot + 1) % UNIT_TABLE_SLOTS;
    ++taken;
    return (entry.generation << 16) + slot;
}

void release(UnitReference reference) {
    if (reference == UNIT_REFERENCE_NONE || !table) return;
    UnitTableEntry &entry = table[reference & 0xFFFF];
    if (!entry.unit) return; // released before: the counters already count it out
    entry.unit = nullptr;
    --taken;
    if (entry.further) {
        entry.further = 0;
        --further_taken;
    }
}

void release_unit(Unit *unit, UnitReference own) {
    // A unit holds a second slot only through the plug-in API, so the scan is skipped while no
    // further slot exists anywhere (counted before its own slot goes, which may be one of them).
    const bool may_hold_more = further_taken != 0;
    release(own);
    if (!may_hold_more || !unit) return;
    for (u32 slot = 0; slot < UNIT_TABLE_SLOTS; ++slot)
        if (table[slot].unit == unit) release(slot);
}

UnitReference add_reference(const char *function, UnitReference reference) {
    Unit *unit = dereference(reference);
    if (!unit)
        error_handler::assertion_failed("unit != nullptr", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                                        "%s failed, UnitReference is not valid.", function);
    const UnitReference added = allocate(unit);
    table[added & 0xFFFF].further = 1;
    ++further_taken;
    return added;
}

void remove_reference(const char *function, UnitReference reference) {
    if (!dereference(reference))
        error_handler::assertion_failed("unit_reference::dereference(unit_ref) != nullptr", __FILE__,
                                        __LINE__, __PRETTY_FUNCTION__,
                                        "%s failed, UnitReference is not valid.", function);
    release(reference);
}

u32 live_count() {
    return taken;
}

void reset_for_tests() {
    if (table) memset(static_cast<void *>(table), 0, u64(UNIT_TABLE_SIZE) * sizeof(UnitTableEntry));
    cursor = 0;
    taken = 0;
    further_taken = 0;
}

void set_generation_for_tests(u32 slot, u32 generation) {
    table[slot].generation = generation;
}

} // namespace unit_reference

} // namespace tarrowen
