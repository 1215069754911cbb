#pragma once

#include "application/flow/flow_nodes.h"

// Vector3 and quaternion data nodes: arithmetic, conversions between quaternions, Euler angles,
// axes and axis-angle pairs, and random vectors.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a vector or quaternion node type; null for other types.
TriggerFunction vector_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
