#pragma once

#include "application/flow/flow_nodes.h"

// Value conversions, texts, the log node, application facts (platform, build, time, window size),
// the quit request, and the node types of a removed audio system.
namespace tarrowen {
namespace flow_nodes {

// The trigger function of a conversion, text or application node type; null for other types.
TriggerFunction text_trigger(u32 type);

} // namespace flow_nodes
} // namespace tarrowen
