#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/collection/hash_set.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Unit;

// A world's units by unit resource name and by the name they were spawned under (the level id;
// units without one are found by resource only), each key's units in the order they were added.
// A unit is listed at most once.
class UnitLookup {
public:
    explicit UnitLookup(Allocator &allocator);

    void add(Unit *unit);
    // Nothing for a unit that is not there.
    void remove(Unit *unit);

    // `out` becomes the key's units; an unknown key leaves it untouched.
    void units_by_resource(IdString64 resource_name, Array<Unit *> &out) const;
    void units_by_name(IdString64 name, Array<Unit *> &out) const;

private:
    using Groups = HashMap<IdString64, Array<Unit *>>;
    static void insert(Groups &groups, IdString64 key, Unit *unit);
    static void erase(Groups &groups, IdString64 key, Unit *unit);
    static void copy(const Groups &groups, IdString64 key, Array<Unit *> &out);

    Groups by_resource;
    Groups by_name;
    HashSet<Unit *> listed;
};

} // namespace tarrowen
