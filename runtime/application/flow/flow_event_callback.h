#pragma once

#include "application/flow/flow_context.h"

// What the simple animation player and the storyteller call back into Flow with: the flow, the
// unit that owns it and the entry to fire, in the 56 bytes of data their callbacks carry.
namespace tarrowen {
namespace flow {

struct FlowEventCallbackData {
    FlowContext context;
    u32 unit; // the flow's owning unit (its own, or its level's); the event needs it alive
    u32 entry;
};
static_assert(sizeof(FlowEventCallbackData) <= 56);

// For the node's out list `port`; fatal when the flow has no owning unit.
FlowEventCallbackData event_callback_data(const FlowContext *context, u32 node, u32 port);
// Fires the entry through the event path, only while the owning unit exists.
void fire_event_callback(void *data);

} // namespace flow
} // namespace tarrowen
