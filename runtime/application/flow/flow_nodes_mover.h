#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that read and drive a unit's character mover.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a mover node type; null for other types.
TriggerFunction mover_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
