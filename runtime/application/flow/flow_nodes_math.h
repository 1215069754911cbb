#pragma once

#include "application/flow/flow_nodes.h"

// Scalar data nodes: arithmetic, comparisons, rounding, trigonometry in degrees, the range
// normaliser and random numbers; and the accumulator, which keeps its value and fires a list.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a scalar node type; null for other types.
TriggerFunction math_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
