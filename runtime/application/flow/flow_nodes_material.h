#pragma once

#include "application/flow/flow_nodes.h"

// Material nodes: a mesh's material found by name, a material's shader variables set and its
// shader pass flags switched.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a material node type; null for other types.
TriggerFunction material_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
