#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that play the level's stories and that start, link, stop and destroy particle effects,
// free ones at a unit node or in world space and those placed in the level.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a story or particle effect node type; null for other types.
TriggerFunction effect_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
