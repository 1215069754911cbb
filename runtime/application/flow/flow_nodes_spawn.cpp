/*
 * Spawns and destroys units for the flow, and passes events and values between a flow and those
 * nested under it, which belong to a unit or a subroutine. Ports below the binding's event count
 * go to the nested flow after the inputs are copied in. The nested flow comes back through
 * return_to_parent, and on_return copies its outputs out and fires the matching list. Units are
 * kept as references in instance slots, because callbacks and flows may destroy them. Destruction
 * under a running flow is put off to a queued event, which the handlers from spawn_out_event carry
 * out.
 */
#include "application/flow/flow_nodes_spawn.h"

#include "application/flow/flow_bindings.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_parents.h"
#include "application/flow/flow_slots.h"
#include "application/flow/flow_subroutines.h"
#include "application/flow/runtime.h"
#include "application/level/level.h"
#include "application/script/script_interface.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "foundation/collection/array.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::FlowPortList;
using flow::lists_at;
using flow::read_slot;
using flow::SubFlowBinding;
using flow::word;
namespace kinds = flow::kinds;

// The words of a node's binding and where its out lists start, by type.
struct Layout {
    u32 binding; // word of the binding in the node data
    u32 lists;   // word of the first out list
    u32 unit;    // word of the unit slot; NOT_CONNECTED for a subroutine
};
// A type without a case is treated as a subroutine, so callers must pass only types that have a
// binding. The subroutine's unit is a marker and must not index the node data; on_return tests the
// type before it reads the unit slot.
Layout layout(u32 type) {
    switch (type) {
    case kinds::SPAWN_UNIT.type:
        return {word(kinds::SPAWN_UNIT, "&"), lists_at(kinds::SPAWN_UNIT), word(kinds::SPAWN_UNIT, "unit")};
    case kinds::SPAWN_UNIT_AT.type:
        return {word(kinds::SPAWN_UNIT_AT, "&"), lists_at(kinds::SPAWN_UNIT_AT),
                word(kinds::SPAWN_UNIT_AT, "unit")};
    case kinds::UNIT_FLOW.type:
        return {word(kinds::UNIT_FLOW, "&"), lists_at(kinds::UNIT_FLOW), word(kinds::UNIT_FLOW, "unit")};
    default:
        return {word(kinds::SUBROUTINE, "&"), lists_at(kinds::SUBROUTINE), flow::NOT_CONNECTED};
    }
}

const SubFlowBinding *binding(const u32 *data, const Layout &l) {
    return reinterpret_cast<const SubFlowBinding *>(data + l.binding);
}
const FlowPortList *out_list(const u32 *data, const Layout &l, u32 k) {
    return flow::port_list(data + l.lists, k);
}
void fire(FlowContext *context, const FlowPortList *list) {
    if (list->count) flow::dispatch(context, list);
}

// Null for an unconnected slot or a unit that is gone. The slot holds a reference and not a
// pointer, so callers resolve again after a callback that could destroy the unit.
Unit *resolve(const FlowContext *context, u32 slot) {
    if (!flow::connected(slot)) return nullptr;
    return unit_reference::dereference(read_slot<u32>(context, slot));
}

World *world_of(const FlowContext *context) {
    return context->environment ? context->environment->world : nullptr;
}

void callback(const FlowContext *context, const char *name, Unit *unit) {
    World *world = world_of(context);
    if (!world || world->flow_callback_reference == -2 || !world->lua_environment) return;
    script_interface::call_callback(*world->lua_environment, world->flow_callback_reference, name,
                                    {script_interface::CALLBACK_UNIT_TAG, unit});
}

// The flag stops a second destroy when a callback or flow reaches a unit already being destroyed.
void destroy(World *world, Unit *unit) {
    if (!unit->destroying) world->destroy_unit(unit);
}

// Reads at most STRING_FIELD_SIZE - 1 bytes, so a field with no zero does not run on into the next
// slot.
IdString64 name_input(const FlowContext *context, u32 slot) {
    const char *text = reinterpret_cast<const char *>(context->instance + slot);
    return IdString64(text, u32(strnlen(text, flow::STRING_FIELD_SIZE - 1)));
}

// The constant pose of Spawn Unit, or the position and rotation inputs of Spawn Unit At.
Matrix4x4 spawn_pose(const FlowContext *context, const FlowNode *node) {
    const u32 *data = node->data();
    Matrix4x4 pose;
    if (node->type == kinds::SPAWN_UNIT.type) {
        memcpy(&pose, data + word(kinds::SPAWN_UNIT, "pose"), sizeof pose);
    } else {
        constexpr u32 POSITION = word(kinds::SPAWN_UNIT_AT, "position"),
                      ROTATION = word(kinds::SPAWN_UNIT_AT, "rotation");
        float p[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1};
        if (flow::connected(data[POSITION])) memcpy(p, context->instance + data[POSITION], sizeof p);
        if (flow::connected(data[ROTATION])) memcpy(q, context->instance + data[ROTATION], sizeof q);
        const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Dividing by the squared length lets a quaternion of another length still give a pure
        // rotation: (0, 0, 2, 2) has n = 8 and s = 0.25, so the first row is (1 - 0.25 * 4, 0.25 *
        // 4, 0), that is (0, 1, 0). With n = 0 the products are all 0, and s = 1 avoids the
        // division and leaves the identity.
        const float s = n == 0.0f ? 1.0f : 2.0f / n;
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        pose = {{{1 - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y), 0},
                 {s * (x * y - w * z), 1 - s * (x * x + z * z), s * (y * z + w * x), 0},
                 {s * (x * z + w * y), s * (y * z - w * x), 1 - s * (x * x + y * y), 0},
                 {p[0], p[1], p[2], 1}}};
    }
    // In a level's flow the pose is relative to the level, so the level's own pose is applied on
    // top.
    if (context->environment && context->environment->level)
        pose = math::multiply(pose, context->environment->level->pose);
    return pose;
}

void spawn(FlowContext *context, const FlowNode *node, const Layout &l, u32 entry) {
    const u32 *data = node->data();
    World *world = world_of(context);
    // One RESOURCE word serves both node types only while they place "resource" at the same word;
    // the assert holds them to it.
    static_assert(flow::same_word("resource", kinds::SPAWN_UNIT, kinds::SPAWN_UNIT_AT));
    constexpr u32 RESOURCE = word(kinds::SPAWN_UNIT, "resource");
    if (!flow::connected(data[RESOURCE]) || !world) return;
    const Matrix4x4 pose = spawn_pose(context, node);
    const IdString64 name = name_input(context, data[RESOURCE]);
    error_context::push("While spawning unit:", name);
    const auto *resource =
        static_cast<const UnitResource *>(world->resources->get_void_ptr(IdString64("unit"), name));
    Unit *unit = world->spawn_unit_from_resource(0, resource, IdString64(), pose);
    error_context::pop();
    // The slot is written before the out list fires, so that nodes behind it can read the new
    // unit. A second spawn overwrites it: the node then loses track of the first unit, which is
    // not destroyed here.
    flow::write_slot<u32>(context, data[l.unit], unit->reference);
    unit->set_flow_spawner(context->data, context->instance, context->environment, entry, context->unit);
    // The last two out lists belong to the node itself: with 5 lists, a spawn fires list 3 and an
    // unspawn list 4.
    const u32 lists = binding(data, l)->list_count;
    fire(context, out_list(data, l, lists - 2));
    callback(context, "spawn_unit", unit);
}

// A unit already gone ends this with no list fired. If it existed at the start, the out list fires
// even when the callback destroyed it first.
void unspawn(FlowContext *context, const FlowNode *node, const Layout &l) {
    const u32 *data = node->data();
    Unit *unit = resolve(context, data[l.unit]);
    if (!unit) return;
    World *world = world_of(context);
    callback(context, "unspawn_unit", unit);
    // The callback may have destroyed it already.
    if ((unit = resolve(context, data[l.unit])) != nullptr) {
        const bool named = node->type == 28 && unit->id != 0;
        if (named) error_context::push("flow unit destroyed", IdString64(unit->id));
        destroy(world, unit);
        if (named) error_context::pop();
    }
    fire(context, out_list(data, l, binding(data, l)->list_count - 1));
}

// Ports below the in-event count become events of the unit's flow; FORWARD_OUTPUTS_PORT copies
// its outputs back.
void forward_to_unit(FlowContext *context, const u32 *data, const Layout &l, Unit *unit, u32 port) {
    // Inputs go in before the event so that the unit's flow reads current values. For a unit
    // without a flow the port is ignored.
    if (!unit->flow.data) return;
    flow::copy_inputs_to_nested(context, &unit->flow, binding(data, l));
    if (port < binding(data, l)->event_count) {
        unit->trigger_flow_event(flow::at<u32>(context->data, binding(data, l)->events)[port]);
    } else if (port == FORWARD_OUTPUTS_PORT && binding(data, l)->output_count) {
        // The unit's flow may have destroyed it.
        if (Unit *alive = resolve(context, data[l.unit]))
            flow::copy_outputs_from_nested(context, &alive->flow, binding(data, l));
    }
}

// Ports follow the binding: with 3 in-events, ports 0 to 2 go to the unit, 3 spawns and 4
// unspawns. Other ports, such as FORWARD_OUTPUTS_PORT, also go to forward_to_unit and need a
// living unit.
void spawn_node(FlowContext *context, const u32 *data, u32 entry) {
    const FlowNode *node = flow::record_of(data);
    const Layout l = layout(node->type);
    const u32 port = entry >> 16, in_events = binding(data, l)->event_count;
    if (port == in_events) {
        spawn(context, node, l, entry);
    } else if (port == in_events + 1) {
        Unit *unit = resolve(context, data[l.unit]);
        // Destroying the unit under its own running flow would pull the flow's instance away.
        if (unit && unit->flow_running) {
            // The lower 16 bits still name this node, and the port becomes DEFERRED_UNSPAWN_PORT,
            // by which on_return knows to call unspawn. No out list fires until then.
            if (World *world = world_of(context))
                world->queue_flow_event(0.0f, *context, (entry & 0xFFFF) | DEFERRED_UNSPAWN_PORT << 16);
            return;
        }
        unspawn(context, node, l);
    } else if (Unit *unit = resolve(context, data[l.unit])) {
        forward_to_unit(context, data, l, unit, port);
    }
}

void unit_flow_node(FlowContext *context, const u32 *data, u32 entry) {
    const Layout l = layout(10);
    if (Unit *unit = resolve(context, data[l.unit])) forward_to_unit(context, data, l, unit, entry >> 16);
}

FlowContext subroutine_context(const FlowContext *context, const FlowNode *node) {
    return {flow::subroutine_data(node), context->instance + flow::subroutine_offset(node),
            context->environment, context->unit};
}

enum : u32 { SUBROUTINE_ENABLED = word(kinds::SUBROUTINE, "enabled") };

// The two ports after the in-events switch the node: with 2 in-events, port 2 writes 1 and port 3
// writes 0. While it is off the other ports do nothing here, but a return from the subroutine goes
// through on_return, which does not ask the flag.
void subroutine_node(FlowContext *context, const u32 *data, u32 entry) {
    const FlowNode *node = flow::record_of(data);
    const Layout l = layout(flow::SUBROUTINE_NODE_TYPE);
    const u32 port = entry >> 16, in_events = binding(data, l)->event_count;
    if (port == in_events || port == in_events + 1) {
        flow::write_slot<u32>(context, data[SUBROUTINE_ENABLED], port == in_events ? 1 : 0);
        return;
    }
    if (!flow::read_bool(context, data[SUBROUTINE_ENABLED])) return;
    FlowContext sub = subroutine_context(context, node);
    flow::copy_inputs_to_nested(context, &sub, binding(data, l));
    if (port < in_events)
        flow::trigger_unit_external_event(&sub, flow::at<u32>(context->data, binding(data, l)->events)[port]);
    else if (port == FORWARD_OUTPUTS_PORT && binding(data, l)->output_count)
        flow::copy_outputs_from_nested(context, &sub, binding(data, l));
}

// A return from the other flow: the last out list mapped to the returning port fires.
void on_return(FlowContext *context, const FlowNode *node, u32 entry) {
    const u32 *data = node->data();
    const Layout l = layout(node->type);
    if (node->type != 10 && node->type != flow::SUBROUTINE_NODE_TYPE &&
        entry >> 16 == DEFERRED_UNSPAWN_PORT) {
        unspawn(context, node, l);
        return;
    }
    const u32 port = entry >> 16, count = binding(data, l)->list_count;
    const u32 *map = flow::at<u32>(context->data, binding(data, l)->port_map);
    // Searching from the end makes the highest list win: a map of {4, 7, 4} and port 4 give k = 2,
    // and k stays at count when nothing matches. The test i-- > 0 compares before it decrements,
    // so index 0 is visited and the unsigned i still ends the loop.
    u32 k = count;
    for (u32 i = count; i-- > 0;)
        if ((map[i] & 0xFFFF) == port) {
            k = i;
            break;
        }
    if (k == count) return;
    const bool outputs = binding(data, l)->output_count != 0;
    if (node->type == flow::SUBROUTINE_NODE_TYPE) {
        FlowContext sub = subroutine_context(context, node);
        if (outputs) flow::copy_outputs_from_nested(context, &sub, binding(data, l));
    } else {
        if (node->type != 10 && !flow::connected(data[l.unit])) return;
        // A unit that is gone has no outputs to copy, but the list below still fires.
        Unit *unit = resolve(context, data[l.unit]);
        if (unit && unit->flow.data && outputs)
            flow::copy_outputs_from_nested(context, &unit->flow, binding(data, l));
    }
    fire(context, out_list(data, l, k));
}

enum : u32 {
    UNSPAWN_UNIT = word(kinds::UNSPAWN_UNIT, "unit"),
    UNSPAWN_LINKED = word(kinds::UNSPAWN_UNIT, "linked"),
    UNSPAWN_LIST = lists_at(kinds::UNSPAWN_UNIT)
};

// Only queues the destruction, which unspawn_deferred carries out, instead of pulling the unit
// away under the running flow.
void unspawn_unit_node(FlowContext *context, const u32 *data, u32 entry) {
    if (!resolve(context, data[UNSPAWN_UNIT])) return;
    if (World *world = world_of(context)) world->queue_flow_event(0.0f, *context, entry & 0xFFFF);
    fire(context, flow::port_list(data + UNSPAWN_LIST, 0));
}

// Children before their parent, depth first; held by reference, as callbacks may destroy units.
void unspawn_children(const FlowContext *context, World *world, Unit *unit) {
    // The references are gathered first because destroying a child may change the sibling list
    // being walked. For a unit with child B and grandchild C, C gets its callback and is
    // destroyed, then B; the unit itself is left to the caller.
    TempAllocator256 scratch;
    Array<UnitReference> children(scratch);
    for (Unit *c = unit->first_child; c; c = c->next_sibling)
        children.push_back(c->reference);
    for (UnitReference reference : children) {
        if (Unit *child = unit_reference::dereference(reference)) unspawn_children(context, world, child);
        if (Unit *child = unit_reference::dereference(reference)) callback(context, "unspawn_unit", child);
        if (Unit *child = unit_reference::dereference(reference)) destroy(world, child);
    }
}

// The unit's own callback comes before those of its children, though it is destroyed after them.
// The slot is resolved anew after each step that can run script.
void unspawn_deferred(FlowContext *context, const FlowNode *node, u32) {
    const u32 *data = node->data();
    World *world = world_of(context);
    Unit *unit = resolve(context, data[UNSPAWN_UNIT]);
    if (!unit || !world) return;
    callback(context, "unspawn_unit", unit);
    if (flow::read_bool(context, data[UNSPAWN_LINKED]) && (unit = resolve(context, data[UNSPAWN_UNIT])))
        unspawn_children(context, world, unit);
    if ((unit = resolve(context, data[UNSPAWN_UNIT])) != nullptr) destroy(world, unit);
}

void trigger_unit_event_node(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TRIGGER_UNIT_EVENT;
    if (Unit *unit = resolve(context, data[word(K, "unit")]))
        unit->trigger_flow_event(data[word(K, "event")]);
}

// Fires this flow's own return list, then triggers the parent's node at the returning port. A flow
// with no parent does nothing, not even its return list.
void return_to_parent(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::RETURN_TO_PARENT;
    if (!flow::parent_link(context->instance).parent_data) return;
    if (context->data->return_list)
        flow::dispatch(context, flow::at<FlowPortList>(context->data, context->data->return_list));
    // The return list may have cut the link.
    const flow::FlowParentLink link = flow::parent_link(context->instance);
    const auto *parent_data = reinterpret_cast<const flow::FlowData *>(link.parent_data);
    if (!parent_data) return;
    // With PARENT_CHECK_REGISTRY set the parent's data may be gone, so the registry is asked
    // before the pointer is used.
    if ((link.node & flow::PARENT_CHECK_REGISTRY) && !flow::is_parent_registered(parent_data)) return;
    FlowContext parent = {parent_data, reinterpret_cast<u8 *>(link.parent_instance),
                          reinterpret_cast<FlowEnvironment *>(link.parent_environment), context->unit};
    // The shift binds tighter than the or: node 7 and port 2 give 0x00020007, the form that
    // on_return takes apart.
    flow::trigger_unit_event(&parent, (link.node & flow::PARENT_NODE_MASK) | (data[word(K, "port")] & 0xFFFF)
                                                                                 << 16);
}

void trigger_level_event(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::TRIGGER_LEVEL_EVENT;
    World *world = world_of(context);
    if (!world) return;
    // A level's flow may load or destroy levels: the list is read anew each round.
    for (u32 i = 0; i < world->levels.size(); ++i) {
        Level *level = world->levels[i];
        if (level->flow_data) {
            FlowContext c = level->flow_context();
            flow::trigger_unit_external_event(&c, data[word(K, "event")]);
        }
        world->flush_flow_events();
    }
}

// Port 0 clears the flag and any other port sets it, so entry 0x00010003 stores 1.
void external_event(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &K = kinds::EXTERNAL_EVENT;
    flow::write_slot<u32>(context, data[word(K, "disabled")], entry >> 16 ? 1 : 0);
}

} // namespace

TriggerFunction spawn_trigger(u32 type) {
    switch (type) {
    case kinds::EXTERNAL_EVENT.type:
        return external_event;
    case kinds::SPAWN_UNIT.type:
    case kinds::SPAWN_UNIT_AT.type:
        return spawn_node;
    case kinds::UNIT_FLOW.type:
        return unit_flow_node;
    case flow::SUBROUTINE_NODE_TYPE:
        return subroutine_node;
    case kinds::UNSPAWN_UNIT.type:
        return unspawn_unit_node;
    case kinds::TRIGGER_UNIT_EVENT.type:
        return trigger_unit_event_node;
    case kinds::RETURN_TO_PARENT.type:
        return return_to_parent;
    case kinds::TRIGGER_LEVEL_EVENT.type:
        return trigger_level_event;
    default:
        return nullptr;
    }
}

// The types here also have a case in spawn_trigger: that one takes entries from the node's own
// flow, this one takes returns from a nested flow and events the node queued for itself.
OutEventHandler spawn_out_event(u32 type) {
    switch (type) {
    case kinds::SPAWN_UNIT.type:
    case kinds::SPAWN_UNIT_AT.type:
    case kinds::UNIT_FLOW.type:
    case flow::SUBROUTINE_NODE_TYPE:
        return on_return;
    case kinds::UNSPAWN_UNIT.type:
        return unspawn_deferred;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
