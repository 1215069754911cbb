#pragma once

#include "application/flow/flow_context.h"
#include "application/unit/unit_reference.h"

// The dispatcher and the entry points through which the engine runs Flow.
namespace tarrowen {
namespace flow {

enum : u32 { MAX_DISPATCH_DEPTH = 1024 };

// Runs a port list: each entry's nested list, then its trigger function. A chain deeper than
// MAX_DISPATCH_DEPTH lists is an error on "Flow" and the rest of that event is dropped.
void dispatch(FlowContext *context, const FlowPortList *list);
// Runs one node: its nested list, then (type below 284 with a function) its trigger.
void trigger_node(FlowContext *context, const FlowNode *node, u32 entry);

// Fires the event node of `entry` under the unit and level error contexts.
void trigger_unit_event(FlowContext *context, u32 entry);
// A registered touch node: the value as its contact output, then its list of the entry's port.
void fire_input_node(FlowContext *context, u32 entry, u32 value);
// Fires every event record of `id`, in table order.
void trigger_unit_external_event(FlowContext *context, u32 id);
// Hands `value` to every event node of `id` as its data.
void set_event_data(FlowContext *context, u32 id, u32 key, const void *value);

// Name id64 of the context unit's resource and of its level; 0 without a unit.
u64 unit_resource_name(const FlowContext *context);
u64 unit_level_name(const FlowContext *context);

// Depth of the running dispatch on this thread; for tests.
u32 dispatch_depth();

} // namespace flow

// The unit a callback node acts for: the context's unit, else its level's unit, which must
// resolve. Fatal when there is none.
UnitReference flow_callback_unit(const flow::FlowContext *context);

} // namespace tarrowen
