#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

// A character mover of the physics world: what its unit reads and writes. The moving itself (the
// controller, its collisions and the mover pool) belongs to the movers' own part of the world.
class Mover {
public:
    Vector3 position;
    Vector3 pending_displacement; // applied and cleared by the next move
};

} // namespace tarrowen
