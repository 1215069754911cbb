#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Actor;

// Actors whose scene queries a physics world turns on only while something is near: around a
// sphere at the owner's position. The owner (a unit) keeps the record; the world links it into its
// list.
struct ProximityGroup {
    explicit ProximityGroup(Allocator &a)
        : owner(nullptr), actors(a), radius_squared(0.0f), committed(0), debug_flags(0), previous(nullptr),
          next(nullptr) {}

    enum : u32 { DEBUG_INSIDE = 1, DEBUG_NEAR = 2 };

    Actor *owner; // its position is the centre; its unit is what cone searches report
    Array<Actor *> actors;
    float radius_squared;
    u8 committed; // the actors are visible to scene queries
    u32 debug_flags;
    ProximityGroup *previous;
    ProximityGroup *next;
};

// A point or view cone committed for one frame: groups within reach of it become visible.
struct ProximityShape {
    Vector3 position;
    Vector3 direction; // unit length, or zero
    float reach;       // compared with squared distances
    float cone_angle;  // radians; debug drawing only
    u8 directional;    // groups behind the direction are not inside
};

} // namespace tarrowen
