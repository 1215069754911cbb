#include "application/world/unit_lookup.h"

#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"

namespace tarrowen {

UnitLookup::UnitLookup(Allocator &allocator) : by_resource(allocator), by_name(allocator) {}

void UnitLookup::insert(Groups &groups, IdString64 key, Unit *unit) {
    if (key.id() == 0) return;
    groups[key][unit];
}

void UnitLookup::erase(Groups &groups, IdString64 key, Unit *unit) {
    if (key.id() == 0) return;
    const u32 at = groups.find(key);
    if (at == HASH_MAP_END) return;
    groups.entries[at].value.remove(unit);
}

void UnitLookup::copy(const Groups &groups, IdString64 key, Array<Unit *> &out) {
    const u32 at = groups.find(key);
    if (at == HASH_MAP_END) return;
    const Units &units = groups.entries[at].value;
    out.resize(units.count);
    u32 i = 0;
    for (const auto &entry : units)
        out[i++] = entry.key;
}

void UnitLookup::add(Unit *unit) {
    insert(by_resource, unit->resource->name, unit);
    insert(by_name, IdString64(unit->level_id), unit);
}

void UnitLookup::remove(Unit *unit) {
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
