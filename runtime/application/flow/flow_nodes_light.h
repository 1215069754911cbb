#pragma once

#include "application/flow/flow_nodes.h"

// Light nodes: a unit's lights placed, moved and read, and the light parameters that the renderer
// mirrors changed.
namespace tarrowen {

// Set Light Type: "omni" or "spot"; any other name is fatal.
void trigger_set_light_type(flow::FlowContext *context, const u32 *node_data, u32 entry);

namespace flow_nodes {

// The trigger function of a light node type; null for other types.
TriggerFunction light_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
