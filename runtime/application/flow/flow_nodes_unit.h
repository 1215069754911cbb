#pragma once

#include "application/flow/flow_nodes.h"

// Unit transform, link and visibility nodes: local transforms and world poses of a unit's nodes
// read and written, nodes moved and turned over time, units placed, linked, shown and updated.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a unit transform, link or visibility node type; null for other types.
TriggerFunction unit_transform_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
