#pragma once

#include "application/flow/flow_nodes.h"

// Unit data and unit query nodes: the unit's script data store read and written, its actors,
// movers, lights, cameras and meshes found by name or index, and facts about the unit.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a unit data or unit query node type; null for other types.
TriggerFunction unit_data_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
