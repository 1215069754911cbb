#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

class Actor;

// A unit's hit boxes as the physics world keeps them: the main hit-box actor, the further ones and
// the squared reach around the unit.
struct UnitHitBoxSet {
    explicit UnitHitBoxSet(Allocator &a) : main(nullptr), others(a), radius_squared(0), one(1), zero{} {}
    Actor *main;
    Array<Actor *> others;
    float radius_squared;
    u32 one;
    u32 zero[3];
};

} // namespace tarrowen
