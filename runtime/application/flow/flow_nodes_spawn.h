#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that connect one flow to another: spawning units and talking to their flows, the flow of
// an existing unit, subroutines, returns to the parent, events of other units and levels, and
// unspawning.
namespace tarrowen {
namespace flow_nodes {

enum : u32 {
    // The port a spawn node queues its own unspawn with when the unit's flow is running it.
    DEFERRED_UNSPAWN_PORT = 0xFFFE,
    FORWARD_OUTPUTS_PORT = 0xFFFF,
};

// The trigger function of a spawning or sub-flow node type; null for other types.
TriggerFunction spawn_trigger(u32 type);
// The out-event handler of types 2, 10, 21, 28 and 39; null for other types.
OutEventHandler spawn_out_event(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
