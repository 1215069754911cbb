#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that query and drive the physics actors of units, and the world's gravity.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of an actor node type; null for other types.
TriggerFunction actor_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
