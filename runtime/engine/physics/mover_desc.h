#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct InputArchive;

// A mover of a unit resource: its name and the six values of the description, in this order.
struct MoverDesc {
    void serialize(InputArchive &archive);
    u32 name;
    float height;
    float radius;
    u32 collision_filter; // IdString32 of a filter of the physics properties
    float slope_limit;    // cosine of the steepest walkable slope
    u32 actor_collision_event;
    u32 mover_collision_event;
};

} // namespace tarrowen
