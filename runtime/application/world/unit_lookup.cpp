/*
 * Groups units by resource name and by level id, with a set of listed units that makes repeated
 * adds and removes harmless. Queries copy a group into the caller's array.
 */
#include "application/world/unit_lookup.h"

#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"

namespace tarrowen {

UnitLookup::UnitLookup(Allocator &allocator)
    : by_resource(allocator), by_name(allocator), listed(allocator) {}

// Key 0 is not grouped, so a unit with level id 0 is found by resource only.
void UnitLookup::insert(Groups &groups, IdString64 key, Unit *unit) {
    if (key.id() == 0) return;
    groups[key].push_back(unit);
}

void UnitLookup::erase(Groups &groups, IdString64 key, Unit *unit) {
    if (key.id() == 0) return;
    const u32 at = groups.find(key);
    if (at == HASH_MAP_END) return;
    Array<Unit *> &units = groups.entries[at].value;
    for (u32 i = 0; i < units.size(); ++i) {
        if (units[i] != unit) continue;
        units.erase(&units[i]);
        break;
    }
    // The key goes with its last unit, so no empty groups remain.
    if (units.empty()) groups.remove(key);
}

// An unknown key leaves `out` as it was, while a match replaces its contents.
void UnitLookup::copy(const Groups &groups, IdString64 key, Array<Unit *> &out) {
    const u32 at = groups.find(key);
    if (at == HASH_MAP_END) return;
    const Array<Unit *> &units = groups.entries[at].value;
    out.resize(units.size());
    for (u32 i = 0; i < units.size(); ++i)
        out[i] = units[i];
}

void UnitLookup::add(Unit *unit) {
    if (listed.find(unit) != HASH_MAP_END) return;
    // Indexing alone inserts the key.
    listed[unit];
    insert(by_resource, unit->resource->name, unit);
    insert(by_name, IdString64(unit->level_id), unit);
}

// Keys are read from the unit again, so it must still exist with its resource name and level id
// unchanged since `add`.
void UnitLookup::remove(Unit *unit) {
    if (listed.find(unit) == HASH_MAP_END) return;
    listed.remove(unit);
    erase(by_resource, unit->resource->name, unit);
    erase(by_name, IdString64(unit->level_id), unit);
}

void UnitLookup::units_by_resource(IdString64 resource_name, Array<Unit *> &out) const {
    copy(by_resource, resource_name, out);
}

void UnitLookup::units_by_name(IdString64 name, Array<Unit *> &out) const {
    copy(by_name, name, out);
}

} // namespace tarrowen
