#pragma once

#include "application/flow/flow_nodes.h"

// Camera nodes: a unit's cameras moved, turned and read, and points taken between the screen and
// the world through them.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a camera node type; null for other types.
TriggerFunction camera_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
