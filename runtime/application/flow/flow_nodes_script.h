#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that run Lua: the script node whose in-ports name functions and that trades a table of
// named arguments and results with them, the global function call, the inline chunk and the call
// of a method of the world's flow callback object.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a Lua node type; null for other types.
TriggerFunction script_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
