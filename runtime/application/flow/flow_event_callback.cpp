/*
 * Packs node and port into one entry, the port above bit 15, beside a copied context; firing
 * copies the bytes back and skips a dead owner.
 */
#include "application/flow/flow_event_callback.h"

#include "application/flow/runtime.h"

namespace tarrowen {
namespace flow {

FlowEventCallbackData event_callback_data(const FlowContext *context, u32 node, u32 port) {
    return {*context, flow_callback_unit(context), node | port << 16};
}

void fire_event_callback(void *data) {
    FlowEventCallbackData d;
    memcpy(&d, data, sizeof d);
    if (!unit_reference::dereference(d.unit)) return;
    trigger_unit_event(&d.context, d.entry);
}

} // namespace flow
} // namespace tarrowen
