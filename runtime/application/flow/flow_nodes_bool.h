#pragma once

#include "application/flow/flow_nodes.h"

// Data nodes that combine bool words (0 false, any other word true) into 0 or 1.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a bool node type; null for other types.
TriggerFunction bool_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
