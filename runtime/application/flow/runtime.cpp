/*
 * Runs Flow by recursion: an event entry leads to a port list, each of the list's entries to a
 * node, and a node's nested list or trigger function to further lists. The contexts run on a
 * thread share one depth counter and one dropping flag, so a chain that crosses from one context
 * to another still counts as one. External events are looked up by id and enter the same path.
 */
#include "application/flow/runtime.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_nodes.h"
#include "application/level/level.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {
namespace flow {

namespace {

// Port lists being run on this thread, and whether the running event went too deep and is being
// dropped.
thread_local u32 depth = 0;
// Set where the limit is hit and cleared by the outermost dispatch; until then no further list or
// trigger starts on this thread.
thread_local bool dropping = false;
thread_local u64 dropped_owner = 0;

u64 owner_name(const FlowContext *context) {
    return context->unit ? unit_resource_name(context)
                         : level_name(context->environment ? context->environment->level : nullptr);
}

// Logged once the cut event has unwound, so the report does not carry a thousand frames.
void report_too_deep(u64 name) {
    logging::log_error("Flow", temp_printf("Flow of `%s` runs deeper than %u port lists, probably in a loop; "
                                           "the rest of the event is dropped",
                                           IdString64(name).to_string(), MAX_DISPATCH_DEPTH));
}

} // namespace

u32 dispatch_depth() {
    return depth;
}

void dispatch(FlowContext *context, const FlowPortList *list) {
    if (dropping) return;
    if (depth >= MAX_DISPATCH_DEPTH) {
        dropping = true;
        dropped_owner = owner_name(context);
        // The refused list has not raised the depth, so this return needs no decrement.
        return;
    }
    ++depth;
    const u32 *entries = list->entries();
    // An entry's low 16 bits are the node index and its high bits the port: 0x00030012 is node 18,
    // port 3.
    for (u32 i = 0, n = list->count; i < n && !dropping; ++i)
        trigger_node(context, node(context->data, entries[i] & 0xFFFF), entries[i]);
    // Back at zero the whole event has unwound, so the flag can be cleared for the next one.
    if (--depth == 0 && dropping) {
        dropping = false;
        report_too_deep(dropped_owner);
    }
}

void trigger_node(FlowContext *context, const FlowNode *n, u32 entry) {
    if (n->nested) dispatch(context, at<FlowPortList>(context->data, n->nested));
    // The nested list may have hit the limit, so the flag is tested again before the trigger.
    if (n->type < NODE_TYPE_COUNT && !dropping)
        if (flow_nodes::TriggerFunction f = flow_nodes::NodeTriggerTable[n->type].trigger)
            f(context, n->data(), entry);
}

u64 unit_resource_name(const FlowContext *context) {
    return context->unit && context->unit->resource ? context->unit->resource->name.id() : 0;
}

u64 unit_level_name(const FlowContext *context) {
    return context->unit ? level_name(context->unit->level) : 0;
}

void trigger_unit_event(FlowContext *context, u32 entry) {
    error_context::push("Unit Resource Name: ", IdString64(unit_resource_name(context)));
    error_context::push("Unit Level Name: ", IdString64(unit_level_name(context)));
    // Marks the unit's Flow as running, so that nodes defer destroying it; it may die meanwhile.
    const UnitReference unit = context->unit ? context->unit->reference : UNIT_REFERENCE_NONE;
    // A count rather than a flag, so that an event fired on the same unit during this one does not
    // end the mark early.
    if (context->unit) ++context->unit->flow_running;
    flow_nodes::trigger_out_event(context, node(context->data, entry & 0xFFFF), entry);
    // Goes by the reference because context->unit may no longer be valid here.
    if (Unit *alive = unit_reference::dereference(unit)) --alive->flow_running;
    error_context::pop();
    error_context::pop();
}

void fire_input_node(FlowContext *context, u32 entry, u32 value) {
    const u32 *data = node(context->data, entry & 0xFFFF)->data();
    const float contact = float(value);
    // Written before the dispatch, so that nodes in the list read the new contact.
    memcpy(context->instance + data[word(kinds::TOUCH_INPUT_EVENT, "contact")], &contact, 4);
    dispatch(context, port_list(data + lists_at(kinds::TOUCH_INPUT_EVENT), entry >> 16));
}

void trigger_unit_external_event(FlowContext *context, u32 id) {
    const FlowExternalEvent *events = external_events(context->data);
    // Starts at the first record of `id` and relies on equal ids being adjacent; an unknown id
    // fires nothing.
    for (u32 i = lower_bound_event(context->data, id);
         i < context->data->external_event_count && events[i].id == id; ++i) {
        error_context::push("trigger_external_event: ", IdString32(id));
        trigger_unit_event(context, events[i].entry);
        error_context::pop();
    }
}

void set_event_data(FlowContext *context, u32 id, u32 key, const void *value) {
    const FlowExternalEvent *events = external_events(context->data);
    // The same walk as in trigger_unit_external_event, so the value goes to the nodes that a
    // trigger of `id` fires.
    for (u32 i = lower_bound_event(context->data, id);
         i < context->data->external_event_count && events[i].id == id; ++i)
        flow_nodes::set_data(context, node(context->data, events[i].entry & 0xFFFF), key, value);
}

} // namespace flow

UnitReference flow_callback_unit(const flow::FlowContext *context) {
    if (context->unit) return context->unit->reference;
    const UnitReference reference = level_unit(context->environment ? context->environment->level : nullptr);
    // A reference that is set but whose unit is gone is as fatal as none at all.
    if (reference == UNIT_REFERENCE_NONE || !unit_reference::dereference(reference))
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/flow/flow_nodes", __LINE__,
                             "tarrowen::flow_callback_unit", "No unit for flow callback");
    return reference;
}

} // namespace tarrowen
