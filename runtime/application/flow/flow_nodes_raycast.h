#pragma once

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_nodes.h"

// The node that casts a ray into the world's physics and writes the closest hit.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of the raycast node type; null for other types.
TriggerFunction raycast_trigger(u32 type);

// The output block in the instance data: {hit unit, padding, hit actor, hit flag, position,
// distance, normal}.
constexpr u32 RAYCAST_UNIT = flow::place(flow::kinds::RAYCAST, "unit"),
              RAYCAST_ACTOR = flow::place(flow::kinds::RAYCAST, "actor"),
              RAYCAST_HIT = flow::place(flow::kinds::RAYCAST, "hit"),
              RAYCAST_POSITION = flow::place(flow::kinds::RAYCAST, "position"),
              RAYCAST_DISTANCE = flow::place(flow::kinds::RAYCAST, "distance"),
              RAYCAST_NORMAL = flow::place(flow::kinds::RAYCAST, "normal"),
              RAYCAST_BLOCK_SIZE = flow::block_bytes(flow::kinds::RAYCAST);

} // namespace flow_nodes
} // namespace tarrowen
