/*
 * Collects the input nodes of Flow instances into lists and, when polled, triggers the outputs
 * that match the state of their devices. register_flow() turns each usable node into a heap record
 * with its device and button or axis already resolved, so the poll functions need only a device
 * lookup and an index. A node with a connected "held" output gets a second record in a separate
 * list. unregister_flow() is what frees the records, so it has to run for an owner before its
 * instance data goes away: records keep pointers into that data.
 */
#include "application/world/flow_input_node_registry.h"

#include "application/flow/flow_registrations.h"
#include "application/flow/flow_slots.h"
#include "application/flow/flow_subroutines.h"
#include "application/flow/runtime.h"
#include "application/level/level.h"

#include "engine/input/input_controller.h"
#include "engine/input/touch_panel.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *FLOW = "Flow";

// Node data words of the input nodes.
enum : u32 { DEVICE = 0, DEVICE_INDEX = 1, NAME = 2, OUTPUT = 3, LISTS = 4, TOUCH_PANEL = 0, CONTACT = 1 };

const u32 *node_data(const flow::FlowContext &c, u32 node) {
    return flow::node(c.data, node)->data();
}

// The id32 of a string input, or `unset` when it is not connected.
u32 text_id(const flow::FlowContext &c, u32 slot, u32 unset) {
    // `slot` is a byte offset into the instance data. The length is capped at the field size less
    // one, so text that fills its field without a terminator is not read past it.
    if (!flow::connected(slot)) return unset;
    const char *text = reinterpret_cast<const char *>(c.instance + slot);
    return IdString32(text, u32(strnlen(text, flow::STRING_FIELD_SIZE - 1))).id();
}

// Tells whether anything hangs on an output. `lists_word` is where the port lists start in the
// node's data: word 4 for button nodes, word 2 for touch nodes.
bool connected(const FlowInputRecord &r, u32 lists_word, u32 output) {
    return flow::port_list(node_data(r.context, r.node_index) + lists_word, output)->count != 0;
}

// Packs the node index in the low 16 bits and the output above it: node 5, output 2 gives 0x20005.
// The context is copied because the runtime takes it by non-const pointer and the record must stay
// as it was.
void trigger(const FlowInputRecord &r, u32 output) {
    flow::FlowContext context = r.context;
    flow::trigger_unit_event(&context, r.node_index | output << 16);
}

// Touch nodes fire their lists directly with the contact as their output.
void trigger_with_value(const FlowInputRecord &r, u32 output, u32 value) {
    flow::FlowContext context = r.context;
    flow::fire_input_node(&context, r.node_index | output << 16, value);
}

// A unit's records are matched by unit alone, so those of its subroutines, which differ in data
// and instance, are found too. Without a unit the levels are compared, and a missing environment
// counts as a null level.
bool same_owner(const FlowInputRecord &r, const flow::FlowContext &c) {
    if (c.unit) return r.context.unit == c.unit;
    const Level *level = c.environment ? c.environment->level : nullptr;
    return !r.context.unit && (r.context.environment ? r.context.environment->level : nullptr) == level;
}

} // namespace

// The initialisers of `lists` must match FLOW_INPUT_LIST_COUNT. The devices are taken once, here,
// so the manager has to hold them already and keep them alive as long as the registry is polled.
FlowInputNodeRegistry::FlowInputNodeRegistry(Allocator &a, const InputManager *input)
    : allocator(&a), lists{Array<FlowInputRecord *>(a), Array<FlowInputRecord *>(a),
                           Array<FlowInputRecord *>(a), Array<FlowInputRecord *>(a),
                           Array<FlowInputRecord *>(a), Array<FlowInputRecord *>(a),
                           Array<FlowInputRecord *>(a), Array<FlowInputRecord *>(a)},
      devices(a) {
    devices.take(input);
}

FlowInputNodeRegistry::~FlowInputNodeRegistry() {
    for (u32 i = FLOW_INPUT_LIST_COUNT; i-- > 0;) {
        if (lists[i].capacity() == 0) continue;
        lists[i].clear();
        lists[i].set_capacity(0);
    }
}

// Reads the parameters by the word layout of button and axis nodes; other kinds must overwrite
// what does not apply to them. The record is in no list yet, so the caller has to list it or
// delete it.
FlowInputRecord *FlowInputNodeRegistry::make_record(const flow::FlowContext &context, u32 node) {
    const u32 *d = node_data(context, node);
    FlowInputRecord *r = make_new<FlowInputRecord>(*allocator);
    *r = {
        context, node,     text_id(context, d[DEVICE], 0), flow::read_slot<u32>(&context, d[DEVICE_INDEX]), 0,
        0,       d[OUTPUT]};
    return r;
}

// Each list entry is an allocation of its own, because unregister_flow() deletes entries list by
// list; a record shared by two lists would be freed twice.
void FlowInputNodeRegistry::append_copy(FlowInputList list, const FlowInputRecord &record) {
    FlowInputRecord *copy = make_new<FlowInputRecord>(*allocator);
    *copy = record;
    lists[list].push_back(copy);
}

// Buttons, axes and touches are not checked for duplicates: registering the same context twice
// lists them twice, and they would then trigger twice per poll.
void FlowInputNodeRegistry::register_flow(const flow::FlowContext &context) {
    if (!context.data) return;
    register_nodes(context);
    for (u32 i = 0; i < context.data->subroutine_count; ++i) {
        const flow::FlowNode *n = flow::node(context.data, flow::subroutine_list(context.data)[i]);
        flow::FlowContext sub = context;
        sub.data = flow::subroutine_data(n);
        // A subroutine's slots lie inside its parent's instance data, and its nodes count their
        // offsets from there. Unit and environment stay the parent's, which lets unregister_flow()
        // find these records.
        sub.instance = context.instance + flow::subroutine_offset(n);
        register_nodes(sub);
    }
}

void FlowInputNodeRegistry::register_nodes(const flow::FlowContext &context) {
    const flow::FlowData &h = *context.data;
    // The low 16 bits of a list entry are the node index, so 0x20005 means node 5; the upper half
    // is dropped here and in the loops below.
    const u32 *buttons = flow::at<u32>(context.data, h.button_nodes);
    for (u32 i = 0; i < h.button_node_count; ++i)
        register_button(context, buttons[i] & 0xFFFF);
    const u32 *axes = flow::at<u32>(context.data, h.axis_nodes);
    for (u32 i = 0; i < h.axis_node_count; ++i)
        register_axis(context, axes[i] & 0xFFFF);
    const u32 *touches = flow::at<u32>(context.data, h.touch_nodes);
    for (u32 i = 0; i < h.touch_node_count; ++i)
        register_touch(context, touches[i] & 0xFFFF);
    const u32 *updates = flow::at<u32>(context.data, h.context_nodes);
    for (u32 i = 0; i < h.context_node_count; ++i)
        register_level_update(context, updates[i] & 0xFFFF);
}

// A node without its device would be read at every poll: it is logged and left out.
InputController *FlowInputNodeRegistry::node_device(const FlowInputRecord &r) const {
    InputController *controller = find_input_device(devices, r.device_type, r.device_index);
    if (!controller)
        logging::log(LOG_ERROR, FLOW,
                     temp_printf("Flow input node device `%s` %u not found",
                                 IdString32(r.device_type).to_string(), r.device_index));
    return controller;
}

void FlowInputNodeRegistry::register_button(const flow::FlowContext &context, u32 node) {
    const u32 *d = node_data(context, node);
    // A node with no device connected is skipped without a log entry, unlike one that names a
    // device that cannot be found.
    if (!flow::connected(d[DEVICE])) return;
    FlowInputRecord *r = make_record(context, node);
    InputController *controller = node_device(*r);
    if (!controller) {
        make_delete(*allocator, r);
        return;
    }
    // NOT_CONNECTED stands for "no name given", which makes this an any-button node. A name that
    // is given must exist on the device.
    const u32 name = text_id(context, d[NAME], flow::NOT_CONNECTED);
    if (name != flow::NOT_CONNECTED) {
        if (!controller->has_button(IdString32(name))) {
            make_delete(*allocator, r);
            logging::log(
                LOG_ERROR, FLOW,
                temp_printf("Flow button node key value is invalid `%s`", IdString32(name).to_string()));
            return;
        }
        r->index = controller->button_index(IdString32(name));
    } else {
        r->any_button = 1;
    }
    // The copy is by value, so it has to come after `index` and `any_button` are set.
    if (connected(*r, LISTS, 2)) append_copy(FLOW_BUTTONS_HELD, *r);
    lists[FLOW_BUTTONS].push_back(r);
}

void FlowInputNodeRegistry::register_axis(const flow::FlowContext &context, u32 node) {
    const u32 *d = node_data(context, node);
    // An axis node needs both parameters; there is no counterpart to the any-button node.
    if (!flow::connected(d[DEVICE]) || !flow::connected(d[NAME])) return;
    FlowInputRecord *r = make_record(context, node);
    InputController *controller = node_device(*r);
    const u32 name = text_id(context, d[NAME], 0);
    if (!controller || !controller->has_axis(IdString32(name))) {
        // node_device() has already logged a missing device, so only a bad axis name is reported
        // here.
        if (controller)
            logging::log(
                LOG_ERROR, FLOW,
                temp_printf("Flow axis node axis value is invalid %s", IdString32(name).to_string()));
        make_delete(*allocator, r);
        return;
    }
    r->index = controller->axis_index(IdString32(name));
    lists[FLOW_AXES].push_back(r);
}

void FlowInputNodeRegistry::register_touch(const flow::FlowContext &context, u32 node) {
    const u32 *d = node_data(context, node);
    if (!flow::connected(d[TOUCH_PANEL])) return;
    FlowInputRecord *r = make_record(context, node);
    // For a touch node, make_record() took the panel and contact words for a device name and
    // index, so those fields are replaced.
    r->device_type = IdString32("").id();
    r->device_index = 0;
    // The panel number is stored as a float and truncated: 1.0 becomes 1. No device is looked up,
    // so the node is listed even when there is no panel.
    r->index = u32(flow::read_slot<float>(&context, d[TOUCH_PANEL]));
    r->output_offset = d[CONTACT];
    if (connected(*r, 2, 2)) append_copy(FLOW_TOUCHES_HELD, *r);
    lists[FLOW_TOUCHES].push_back(r);
}

void FlowInputNodeRegistry::register_level_update(const flow::FlowContext &context, u32 node) {
    // A unit keeps one record however many such nodes its Flow and subroutines have; the first one
    // registered stays.
    for (const FlowInputRecord *r : lists[FLOW_LEVEL_UPDATES])
        if (context.unit ? r->context.unit == context.unit : !r->context.unit) return;
    FlowInputRecord *r = make_new<FlowInputRecord>(*allocator);
    *r = {context, node, 0, 0, 0, 0, flow::NOT_CONNECTED};
    lists[FLOW_LEVEL_UPDATES].push_back(r);
}

void FlowInputNodeRegistry::unregister_flow(const flow::FlowContext &context) {
    // All lists are walked, so the "held" copies go together with their originals.
    for (Array<FlowInputRecord *> &list : lists) {
        for (u32 i = 0; i < list.size();) {
            if (!same_owner(*list[i], context)) {
                ++i;
                continue;
            }
            make_delete(*allocator, list[i]);
            // The last record moves into the gap and is tested next, so `i` stays. The order of
            // the remaining records is not kept.
            list[i] = list.back();
            list.pop_back();
        }
    }
}

void FlowInputNodeRegistry::poll_buttons() {
    for (const FlowInputRecord *r : lists[FLOW_BUTTONS]) {
        const InputController *c = find_input_device(devices, r->device_type, r->device_index);
        if (!c) continue;
        if (r->any_button) {
            // One trigger per poll, whatever the number of buttons: three pressed in the same
            // frame fire output 0 once. Presses and releases are tested separately, so both
            // outputs can fire in one poll.
            if (flow::any_bit_set(c->pressed_bits.data(), c->pressed_bits.size())) trigger(*r, 0);
            if (flow::any_bit_set(c->released_bits.data(), c->released_bits.size())) trigger(*r, 1);
        } else if (r->index < c->button_count()) {
            if (c->pressed(r->index)) trigger(*r, 0);
            if (c->released(r->index)) trigger(*r, 1);
        }
    }
    // An any-button node reads button 0 for "held", which a device without buttons lacks.
    for (const FlowInputRecord *r : lists[FLOW_BUTTONS_HELD]) {
        const InputController *c = find_input_device(devices, r->device_type, r->device_index);
        // Held means any value other than zero, so an analog button at 0.3 counts.
        if (c && r->index < c->button_count() && c->button(r->index) != 0.0f) trigger(*r, 2);
    }
}

void FlowInputNodeRegistry::poll_axes() {
    for (const FlowInputRecord *r : lists[FLOW_AXES]) {
        const InputController *c = find_input_device(devices, r->device_type, r->device_index);
        if (!c || r->index >= c->axis_values.size()) continue;
        float v[3];
        apply_dead_zone(c->axis_values[r->index].v, c->dead_zones[r->index], v);
        float current[3] = {0.0f, 0.0f, 0.0f};
        u8 *slot = r->context.instance + r->output_offset;
        if (slot) memcpy(current, slot, sizeof current);
        const bool zero = v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
        // The node fires on every poll while the axis is off zero and once more when it returns.
        // For readings 0.5, 0, 0 it fires, then fires again because the slot still holds 0.5, then
        // stays quiet because the slot now holds 0.
        if (zero && current[0] == 0.0f && current[1] == 0.0f && current[2] == 0.0f) continue;
        // Stored before the trigger, so that the nodes it runs read the new value.
        if (slot) memcpy(slot, v, sizeof v);
        trigger(*r, 0);
    }
}

void FlowInputNodeRegistry::poll_touch() {
    // Every touch node reads the simulated touch panel, whatever panel index it names: its contacts
    // went down (touch_down) or up (touch_up) this frame, and moved when their delta is not zero.
    const TouchPanel *panel = devices.simulated_touch_panel;
    if (!panel) return;
    for (const FlowInputRecord *r : lists[FLOW_TOUCHES])
        for (u32 c = 0; c < MAX_TOUCH_CONTACTS; ++c) {
            // Down and up are reported only for contacts the panel still lists, and the contact's
            // index is the value passed on.
            if (!panel->has_contact[c]) continue;
            if (panel->touch_down[c]) trigger_with_value(*r, 0, c);
            if (panel->touch_up[c]) trigger_with_value(*r, 1, c);
        }
    // The third output repeats on every poll for each contact present, including the poll in which
    // it went down.
    for (const FlowInputRecord *r : lists[FLOW_TOUCHES_HELD])
        for (u32 c = 0; c < MAX_TOUCH_CONTACTS; ++c)
            if (panel->has_contact[c]) trigger_with_value(*r, 2, c);
}

} // namespace tarrowen
