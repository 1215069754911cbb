#pragma once

#include "application/flow/flow_nodes.h"

// Nodes that steer which out lists fire: delays and timers through the world's event queue,
// once, gate, flip flop, random and shuffled choice, sequence, branch, comparisons and loops.
namespace tarrowen {
namespace flow_nodes {

enum : u32 {
    LOOP_LIMIT = 16384,
    CHOICE_LIST_COUNT = 8,
};

// The trigger function of a control-flow node type; null for other types.
TriggerFunction control_trigger(u32 type);
// A Timer's queued tick coming back.
void timer_out_event(FlowContext *context, const FlowNode *node, u32 entry);

} // namespace flow_nodes
} // namespace tarrowen
