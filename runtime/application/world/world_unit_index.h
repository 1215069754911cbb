#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Unit;

// A world's units by unit resource name and by level name (the level id they were spawned with),
// each key's units in spawn order.
class WorldUnitIndex {
public:
    explicit WorldUnitIndex(Allocator &allocator);

    void add(Unit *unit);
    void remove(Unit *unit);

    // Append the units of one key to `out`; nothing when the key has none.
    void units_by_resource(IdString64 resource_name, Array<Unit *> &out) const;
    void units_by_name(IdString64 level_name, Array<Unit *> &out) const;

    u32 count() const { return total; }

private:
    using Groups = HashMap<IdString64, Array<Unit *>>;
    static void insert(Groups &groups, IdString64 key, Unit *unit);
    static void erase(Groups &groups, IdString64 key, Unit *unit);
    static void append(const Groups &groups, IdString64 key, Array<Unit *> &out);

    Groups by_resource;
    Groups by_name;
    u32 total;
};

} // namespace tarrowen
