#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

// A resource is always addressed by its type and name ids.
struct ResourceId {
    IdString64 type;
    IdString64 name;
};

inline bool operator==(const ResourceId &a, const ResourceId &b) {
    return a.type == b.type && a.name == b.name;
}

// The hash of resource id sets: the low halves of both ids, mixed.
struct ResourceIdHash {
    static u32 hash(const ResourceId &r) { return u32(r.type.id()) ^ u32(r.name.id()); }
    static bool equal(const ResourceId &a, const ResourceId &b) { return a == b; }
};

} // namespace tarrowen
