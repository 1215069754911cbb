#pragma once

#include "application/flow/flow_nodes.h"

namespace tarrowen {

class InputController;

namespace flow {

// The input device that a Flow input node names (IdString32 of "keyboard", "mouse", "tablet",
// "pad", "touch_panel", "simulated_touch_panel" or "win_pad", with an index for the indexed kinds),
// among the devices of the context's world; null for none.
InputController *input_device(u32 name, u32 index, const FlowContext *context);

} // namespace flow

// The button and axis event nodes, which the world's input registry fires, and the touch panel
// nodes, which read the simulated touch panel whatever panel they name.
namespace flow_nodes {

// The trigger function of a touch panel node type; null for other types.
TriggerFunction input_trigger(u32 type);
// What the button (64) and axis (101) event nodes do when fired: their value, then their list.
void button_out_event(FlowContext *context, const FlowNode *node, u32 entry);
void axis_out_event(FlowContext *context, const FlowNode *node, u32 entry);

} // namespace flow_nodes
} // namespace tarrowen
