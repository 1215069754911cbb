#include "application/world/flow_input_node_registry.h"

#include "engine/input/input_controller.h"
#include "engine/input/touch_panel.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *FLOW = "Flow";

u32 id32(const char *name) {
    return IdString32(name).id();
}

bool set(u32 parameter) {
    return parameter != FLOW_PARAMETER_UNSET;
}

bool connected(const FlowInputNode &node, u32 output) {
    return (node.connected_outputs >> output) & 1;
}

u32 flow_index(const FlowInputRecord &r, u32 output) {
    return (r.node_index << 16) | output;
}

void trigger(const FlowInputRecord &r, u32 output) {
    flow::trigger_output(r.context, flow_index(r, output));
}

// Stores the value as the node's output, then runs the output's connections.
void trigger_with_value(const FlowInputRecord &r, u32 output, u32 value) {
    if (r.context.instance) {
        const float f = float(value);
        memcpy(static_cast<u8 *>(r.context.instance) + r.output_offset, &f, 4);
    }
    trigger(r, output);
}

bool same_owner(const FlowInputRecord &r, const FlowContext &c) {
    if (c.unit) return r.context.unit == c.unit;
    const Level *level = c.owner ? c.owner->level : nullptr;
    return !r.context.unit && (r.context.owner ? r.context.owner->level : nullptr) == level;
}

// True when any bit of the set is on.
bool any_bit(const Array<u32> &bits) {
    for (const u32 word : bits)
        if (word) return true;
    return false;
}

} // namespace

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

FlowInputRecord *FlowInputNodeRegistry::make_record(const FlowContext &context, const FlowInputNode &node) {
    FlowInputRecord *r = make_new<FlowInputRecord>(*allocator);
    *r = {context, node.node_index, node.device_type, node.device_index, 0, 0, node.output_offset};
    return r;
}

void FlowInputNodeRegistry::append_copy(FlowInputList list, const FlowInputRecord &record) {
    FlowInputRecord *copy = make_new<FlowInputRecord>(*allocator);
    *copy = record;
    lists[list].push_back(copy);
}

void FlowInputNodeRegistry::register_flow(const FlowContext &context) {
    if (!context.flow) return;
    register_nodes(context);
    const FlowData &flow = *context.flow;
    for (u32 i = 0; i < flow.subroutine_count; ++i) {
        FlowContext sub = context;
        sub.flow = flow.subroutines[i];
        sub.instance =
            context.instance ? static_cast<u8 *>(context.instance) + flow.subroutine_offsets[i] : nullptr;
        register_nodes(sub);
    }
}

void FlowInputNodeRegistry::register_nodes(const FlowContext &context) {
    const FlowData &flow = *context.flow;
    for (u32 i = 0; i < flow.input_node_count; ++i) {
        const FlowInputNode &node = flow.input_nodes[i];
        switch (node.kind) {
        case FLOW_BUTTON_NODE:
            register_button(context, node);
            break;
        case FLOW_AXIS_NODE:
            register_axis(context, node);
            break;
        case FLOW_TOUCH_NODE:
            register_touch(context, node);
            break;
        case FLOW_LEVEL_UPDATE_NODE:
            register_level_update(context, node);
            break;
        default:
            break;
        }
    }
}

// A node without its device would be read at every poll: it is logged and left out.
InputController *FlowInputNodeRegistry::node_device(const FlowInputNode &node) const {
    InputController *controller = find_input_device(devices, node.device_type, node.device_index);
    if (!controller)
        logging::log(LOG_ERROR, FLOW,
                     temp_printf("Flow input node device `%s` %u not found",
                                 IdString32(node.device_type).to_string(), node.device_index));
    return controller;
}

void FlowInputNodeRegistry::register_button(const FlowContext &context, const FlowInputNode &node) {
    if (!set(node.device_type) || !set(node.device_index)) return;
    InputController *controller = node_device(node);
    if (!controller) return;
    FlowInputRecord *r = make_record(context, node);
    if (set(node.name)) {
        if (!controller->has_button(IdString32(node.name))) {
            make_delete(*allocator, r);
            logging::log(
                LOG_ERROR, FLOW,
                temp_printf("Flow button node key value is invalid `%s`", IdString32(node.name).to_string()));
            return;
        }
        r->index = controller->button_index(IdString32(node.name));
    } else {
        r->any_button = 1;
    }
    if (connected(node, 2)) append_copy(FLOW_BUTTONS_HELD, *r);
    lists[FLOW_BUTTONS].push_back(r);
}

void FlowInputNodeRegistry::register_axis(const FlowContext &context, const FlowInputNode &node) {
    if (!set(node.device_type) || !set(node.device_index) || !set(node.name)) return;
    InputController *controller = node_device(node);
    if (!controller) return;
    if (!controller->has_axis(IdString32(node.name))) {
        logging::log(
            LOG_ERROR, FLOW,
            temp_printf("Flow axis node axis value is invalid %s", IdString32(node.name).to_string()));
        return;
    }
    FlowInputRecord *r = make_record(context, node);
    r->index = controller->axis_index(IdString32(node.name));
    lists[FLOW_AXES].push_back(r);
}

void FlowInputNodeRegistry::register_touch(const FlowContext &context, const FlowInputNode &node) {
    if (!set(node.touch_panel)) return;
    FlowInputRecord *r = make_record(context, node);
    r->device_type = id32("");
    r->device_index = 0;
    r->index = node.touch_panel;
    if (connected(node, 2)) append_copy(FLOW_TOUCHES_HELD, *r);
    if (connected(node, 3)) append_copy(FLOW_TOUCHES_MOVED, *r);
    if (connected(node, 4)) append_copy(FLOW_TOUCHES_STILL, *r);
    lists[FLOW_TOUCHES].push_back(r);
}

void FlowInputNodeRegistry::register_level_update(const FlowContext &context, const FlowInputNode &node) {
    for (const FlowInputRecord *r : lists[FLOW_LEVEL_UPDATES])
        if (context.unit ? r->context.unit == context.unit : !r->context.unit) return;
    lists[FLOW_LEVEL_UPDATES].push_back(make_record(context, node));
}

void FlowInputNodeRegistry::unregister_flow(const FlowContext &context) {
    for (Array<FlowInputRecord *> &list : lists) {
        for (u32 i = 0; i < list.size();) {
            if (!same_owner(*list[i], context)) {
                ++i;
                continue;
            }
            make_delete(*allocator, list[i]);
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
            if (any_bit(c->pressed_bits)) trigger(*r, 0);
            if (any_bit(c->released_bits)) trigger(*r, 1);
        } else if (r->index < c->button_count()) {
            if (c->pressed(r->index)) trigger(*r, 0);
            if (c->released(r->index)) trigger(*r, 1);
        }
    }
    // An any-button node reads button 0 for "held", which a device without buttons lacks.
    for (const FlowInputRecord *r : lists[FLOW_BUTTONS_HELD]) {
        const InputController *c = find_input_device(devices, r->device_type, r->device_index);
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
        u8 *slot = r->context.instance ? static_cast<u8 *>(r->context.instance) + r->output_offset : nullptr;
        if (slot) memcpy(current, slot, sizeof current);
        const bool zero = v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
        if (zero && current[0] == 0.0f && current[1] == 0.0f && current[2] == 0.0f) continue;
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
            if (!panel->has_contact[c]) continue;
            if (panel->touch_down[c]) trigger_with_value(*r, 0, c);
            if (panel->touch_up[c]) trigger_with_value(*r, 1, c);
        }
    for (const FlowInputRecord *r : lists[FLOW_TOUCHES_HELD])
        for (u32 c = 0; c < MAX_TOUCH_CONTACTS; ++c)
            if (panel->has_contact[c]) trigger_with_value(*r, 2, c);
    for (u32 list = FLOW_TOUCHES_MOVED; list <= FLOW_TOUCHES_STILL; ++list)
        for (const FlowInputRecord *r : lists[list])
            for (u32 c = 0; c < MAX_TOUCH_CONTACTS; ++c) {
                const bool still = panel->location_delta[c][0] == 0.0f && panel->location_delta[c][1] == 0.0f;
                if (panel->has_contact[c] && still == (list == FLOW_TOUCHES_STILL))
                    trigger_with_value(*r, list == FLOW_TOUCHES_STILL ? 4 : 3, c);
            }
}

} // namespace tarrowen
