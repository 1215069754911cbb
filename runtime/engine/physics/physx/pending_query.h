#pragma once

#include "engine/physics/physics_queries.h"

namespace tarrowen {

// A query whose answer waits for the world's next `process_queries`, which hands it to the
// caller's callback, draws it when asked, then frees it. Made with the world's allocator.
struct PendingQuery {
    enum : u32 { RAYCAST = 0, OVERLAP = 1 };

    PendingQuery(Allocator &a, const PhysicsRay &ray, const RaycastResult &result);
    PendingQuery(Allocator &a, const OverlapShape &shape, const OverlapResult &result);

    u32 kind;
    PhysicsRay ray;
    RaycastResult raycast;
    OverlapShape shape;
    OverlapResult overlap;
};

} // namespace tarrowen
