#pragma once

#include "application/flow/flow_nodes.h"

// The node that casts a ray into the world's physics and writes the closest hit.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of the raycast node type; null for other types.
TriggerFunction raycast_trigger(u32 type);

// The output block in the instance data: {hit unit, padding, hit actor, hit flag, position,
// distance, normal}.
enum : u32 {
    RAYCAST_UNIT = 0,
    RAYCAST_ACTOR = 8,
    RAYCAST_HIT = 16,
    RAYCAST_POSITION = 20,
    RAYCAST_DISTANCE = 32,
    RAYCAST_NORMAL = 36,
    RAYCAST_BLOCK_SIZE = 48,
};

} // namespace flow_nodes
} // namespace tarrowen
