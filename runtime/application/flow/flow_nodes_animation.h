#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that drive a unit's animation: clips on its blender, its simple (node) animation groups
// with a two-way controller, and the events, variables and constraint targets of its state machine.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of an animation node type; null for other types.
TriggerFunction animation_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
