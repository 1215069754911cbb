/*
 * Keeps two hash maps from a key to a list of units, one by resource name and one by level name,
 * both worked by the same static helpers. A group is dropped when its last unit leaves, so a key
 * that is present has at least one unit.
 */
#include "application/world/world_unit_index.h"

#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"

namespace tarrowen {

WorldUnitIndex::WorldUnitIndex(Allocator &allocator) : by_resource(allocator), by_name(allocator), total(0) {}

void WorldUnitIndex::insert(Groups &groups, IdString64 key, Unit *unit) {
    groups[key].push_back(unit);
}

void WorldUnitIndex::erase(Groups &groups, IdString64 key, Unit *unit) {
    const u32 at = groups.find(key);
    if (at == HASH_MAP_END) return;
    Array<Unit *> &units = groups.entries[at].value;
    for (u32 i = 0; i < units.size(); ++i) {
        if (units[i] != unit) continue;
        // An ordered erase, not a swap with the last entry, keeps the rest in spawn order.
        units.erase(&units[i]);
        break;
    }
    if (units.empty()) groups.remove(key);
}

void WorldUnitIndex::append(const Groups &groups, IdString64 key, Array<Unit *> &out) {
    const u32 at = groups.find(key);
    if (at == HASH_MAP_END) return;
    const Array<Unit *> &units = groups.entries[at].value;
    if (out.capacity() < out.size() + units.size()) out.reserve(out.size() + units.size());
    for (Unit *unit : units)
        out.push_back(unit);
}

void WorldUnitIndex::add(Unit *unit) {
    insert(by_resource, unit->resource->name, unit);
    // Units with level id 0 are in the resource map only. Removal tests the same id, so it must
    // not change in between.
    if (unit->level_id) insert(by_name, IdString64(unit->level_id), unit);
    ++total;
}

void WorldUnitIndex::remove(Unit *unit) {
    erase(by_resource, unit->resource->name, unit);
    if (unit->level_id) erase(by_name, IdString64(unit->level_id), unit);
    --total;
}

void WorldUnitIndex::units_by_resource(IdString64 resource_name, Array<Unit *> &out) const {
    append(by_resource, resource_name, out);
}

void WorldUnitIndex::units_by_name(IdString64 level_name, Array<Unit *> &out) const {
    append(by_name, level_name, out);
}

} // namespace tarrowen
