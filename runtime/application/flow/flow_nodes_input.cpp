/*
 * Runs the Flow nodes that deal with input devices. The button and axis event functions find the
 * device that the node names, write its current value into the node's value slot and then fire a
 * list. The touch panel nodes are looked up by type through input_trigger: the getters write one
 * output slot and fire nothing, while the enabling node fires its list. Both routes reach the
 * devices through the flow_input_registry of the context's world. Without that registry the event
 * nodes write zero, and the touch getters leave their output as it was.
 */
#include "application/flow/flow_nodes_input.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/world/flow_input_node_registry.h"
#include "application/world/world.h"
#include "engine/input/input_controller.h"
#include "engine/input/simulated_touch_panel.h"

namespace tarrowen {

namespace flow {

// Environment, world and registry can each be null and are tested before use, so callers receive
// null and have to test for it.
InputController *input_device(u32 name, u32 index, const FlowContext *context) {
    const World *world = context->environment ? context->environment->world : nullptr;
    if (!world || !world->flow_input_registry) return nullptr;
    return find_input_device(world->flow_input_registry->devices, name, index);
}

} // namespace flow

namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list;
using flow::lists_at;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// Event node data words: device name, device index, button or axis name, value, then the lists.
constexpr auto &BUTTON = kinds::BUTTON_INPUT_EVENT;
// Word offsets worked out at compile time from the button node's layout. axis_out_event uses the
// same constants except BUTTON_LISTS, which bounds the list number of a button entry.
enum : u32 {
    DEVICE = word(BUTTON, "device"),
    DEVICE_INDEX = word(BUTTON, "index"),
    NAME = word(BUTTON, "button"),
    VALUE = word(BUTTON, "value"),
    LISTS = lists_at(BUTTON),
    BUTTON_LISTS = flow::list_count(BUTTON)
};
// Stops the build if the axis node's layout drifts from the button node's, since named_device and
// axis_out_event index axis data with the button's offsets.
static_assert(flow::same_word("device index value", BUTTON, kinds::AXIS_INPUT_EVENT) &&
              word(kinds::AXIS_INPUT_EVENT, "axis") == NAME && lists_at(kinds::AXIS_INPUT_EVENT) == LISTS);

// An unconnected device name ends here with null, before any text is looked up.
InputController *named_device(const FlowContext *context, const u32 *data) {
    if (!connected(data[DEVICE])) return nullptr;
    return flow::input_device(flow::text_id(context, data[DEVICE]),
                              read_slot<u32>(context, data[DEVICE_INDEX]), context);
}

// Touch nodes read the simulated panel: the one this platform has.
TouchPanel *touch_panel(const FlowContext *context) {
    const World *world = context->environment ? context->environment->world : nullptr;
    return world && world->flow_input_registry ? world->flow_input_registry->devices.simulated_touch_panel
                                               : nullptr;
}

// The contact a touch node names; false outside the panel's contacts.
static_assert(flow::same_word("contact", kinds::TOUCH_CONTACT_LOCATION_DELTA, kinds::TOUCH_CONTACT_LOCATION,
                              kinds::TOUCH_CONTACT_IS_PRIMARY, kinds::TOUCH_CONTACT_PRESSURE,
                              kinds::TOUCH_CONTACT_EDGE));
// The range is tested on the float, before the cast, because converting an out of range float to
// an integer is undefined. The negated test also turns NaN away. Truncation goes towards zero, so
// -0.5 is contact 0 and -1 is refused. On false, contact stays unset and must not be read.
bool contact_of(const FlowContext *context, const u32 *data, u32 &contact) {
    const float c = read_slot<float>(context, data[word(kinds::TOUCH_CONTACT_LOCATION, "contact")]);
    if (!(c > -1.0f && c < float(MAX_TOUCH_CONTACTS))) return false;
    contact = u32(i32(c)); // truncated, as the contact ids are whole
    return true;
}

void contact_count(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TOUCH_CONTACT_COUNT;
    const TouchPanel *panel = touch_panel(context);
    if (!panel) return;
    u32 n = 0;
    // Comparing with zero makes a flag add exactly one, whatever nonzero value it holds.
    for (u32 c = 0; c < MAX_TOUCH_CONTACTS; ++c)
        n += panel->has_contact[c] != 0;
    write_slot<float>(context, data[word(K, "output")], float(n));
}

static_assert(flow::same_words(kinds::TOUCH_CONTACT_LOCATION_DELTA, kinds::TOUCH_CONTACT_LOCATION));
// One body serves the location and the delta node; the assertion above keeps the offsets of K
// valid for both. The panel test comes first and contact_of second, so c is read only once it has
// been set.
template <bool DELTA> void contact_location(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TOUCH_CONTACT_LOCATION_DELTA;
    const TouchPanel *panel = touch_panel(context);
    u32 c;
    if (!panel || !contact_of(context, data, c)) return;
    const float(&p)[2] = DELTA ? panel->location_delta[c] : panel->location[c];
    // The panel has two coordinates while the slot takes a Vector3, so z is filled with zero.
    write_slot<Vector3>(context, data[word(K, "output")], {p[0], p[1], 0.0f});
}

// Writes 1 or 0 as a u32. A missing panel or a contact out of range leaves the old output in place
// and does not write 0.
void contact_is_primary(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TOUCH_CONTACT_IS_PRIMARY;
    const TouchPanel *panel = touch_panel(context);
    u32 c;
    if (panel && contact_of(context, data, c))
        write_slot<u32>(context, data[word(K, "output")], panel->primary_contact == c);
}

void contact_pressure(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TOUCH_CONTACT_PRESSURE;
    const TouchPanel *panel = touch_panel(context);
    u32 c;
    if (panel && contact_of(context, data, c))
        write_slot<float>(context, data[word(K, "output")], panel->pressure[c]);
}

// One edge names itself; none, several or a contact out of range read "none".
void contact_edge(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TOUCH_CONTACT_EDGE;
    const TouchPanel *panel = touch_panel(context);
    if (!panel) return;
    // Set before the contact is looked at, so that a contact out of range and an edge value
    // matching no case share this answer. Only a missing panel leaves the output untouched.
    const char *edge = "none";
    u32 c;
    if (contact_of(context, data, c)) {
        switch (panel->edge[c]) {
        case TOUCH_EDGE_TOP:
            edge = "TOP";
            break;
        case TOUCH_EDGE_BOTTOM:
            edge = "BOTTOM";
            break;
        case TOUCH_EDGE_LEFT:
            edge = "LEFT";
            break;
        case TOUCH_EDGE_RIGHT:
            edge = "RIGHT";
            break;
        default:
            break;
        }
    }
    flow::write_text(context, data[word(K, "output")], edge);
}

// Turning the panel off clears its contacts.
void set_simulated_touch_panel_enabled(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_SIMULATED_TOUCH_PANEL_ENABLED;
    // The downcast holds because touch_panel returns nothing but the registry's simulated panel.
    // Without a panel the list below still fires, so the graph carries on.
    if (TouchPanel *panel = touch_panel(context))
        static_cast<SimulatedTouchPanel *>(panel)->set_enabled(
            flow::read_bool(context, data[word(K, "enabled")]));
    fire_list(context, data + lists_at(K));
}

} // namespace

// A device or button that is not there reads 0; the list fires all the same.
void button_out_event(FlowContext *context, const FlowNode *node, u32 entry) {
    const u32 *data = node->data();
    // The upper 16 bits of the entry choose the list: 0x00010000 asks for list 1. A number past
    // the node's lists is dropped before anything is written.
    if ((entry >> 16) >= BUTTON_LISTS) return;
    float value = 0.0f;
    const InputController *device = named_device(context, data);
    if (device && connected(data[NAME])) {
        const IdString32 name(flow::text_id(context, data[NAME]));
        // has_button is asked first, so button_index is called only with a name the device knows.
        if (device->has_button(name)) value = device->button(device->button_index(name));
    }
    // Written before the list fires, so that nodes triggered by the list read the new value.
    write_slot<float>(context, data[VALUE], value);
    fire_list(context, data + LISTS, entry >> 16);
}

// The axis after its dead zone; a device or axis gone since the node was registered reads zero.
void axis_out_event(FlowContext *context, const FlowNode *node, u32 entry) {
    const u32 *data = node->data();
    // This node fires only its first list, so an entry with any other list number is ignored.
    if ((entry >> 16) != 0) return;
    float v[3] = {0.0f, 0.0f, 0.0f};
    const InputController *device = named_device(context, data);
    if (device && connected(data[NAME])) {
        const IdString32 name(flow::text_id(context, data[NAME]));
        // An unknown axis becomes the largest u32, which fails the size tests below and leaves v
        // at zero. Values and dead zones are separate arrays, so the index is checked against
        // both.
        const u32 axis = device->has_axis(name) ? device->axis_index(name) : ~0u;
        if (axis < device->axis_values.size() && axis < device->dead_zones.size())
            apply_dead_zone(device->axis_values[axis].v, device->dead_zones[axis], v);
    }
    write_slot<Vector3>(context, data[VALUE], {v[0], v[1], v[2]});
    fire_list(context, data + LISTS);
}

// The button and axis event types have no case here and yield null; their work is done by the two
// functions above.
TriggerFunction input_trigger(u32 type) {
    switch (type) {
    case kinds::TOUCH_CONTACT_COUNT.type:
        return contact_count;
    case kinds::TOUCH_CONTACT_LOCATION_DELTA.type:
        return contact_location<true>;
    case kinds::TOUCH_CONTACT_LOCATION.type:
        return contact_location<false>;
    case kinds::TOUCH_CONTACT_IS_PRIMARY.type:
        return contact_is_primary;
    case kinds::TOUCH_CONTACT_PRESSURE.type:
        return contact_pressure;
    case kinds::TOUCH_CONTACT_EDGE.type:
        return contact_edge;
    case kinds::SET_SIMULATED_TOUCH_PANEL_ENABLED.type:
        return set_simulated_touch_panel_enabled;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
