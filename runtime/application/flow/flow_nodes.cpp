/*
 * Connects node types to the code that runs them: a trigger table indexed by type, plus handler
 * tables for events that arrive at a node from outside and for the data that goes with them. A
 * static initialiser fills the tables from the per-group lookup functions. trigger_out_event()
 * first refreshes the inputs bound to a parent flow, then dispatches the node's out lists directly
 * or hands over to the type's handler. set_data() writes an event's payload into the instance
 * slots that the node's data points at. An unknown type in either function ends in a crash report.
 */
#include "application/flow/flow_nodes.h"

#include "application/flow/flow_bindings.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_nodes_actor.h"
#include "application/flow/flow_nodes_animation.h"
#include "application/flow/flow_nodes_bool.h"
#include "application/flow/flow_nodes_camera.h"
#include "application/flow/flow_nodes_control.h"
#include "application/flow/flow_nodes_effects.h"
#include "application/flow/flow_nodes_input.h"
#include "application/flow/flow_nodes_light.h"
#include "application/flow/flow_nodes_material.h"
#include "application/flow/flow_nodes_math.h"
#include "application/flow/flow_nodes_mover.h"
#include "application/flow/flow_nodes_physics.h"
#include "application/flow/flow_nodes_raycast.h"
#include "application/flow/flow_nodes_script.h"
#include "application/flow/flow_nodes_spawn.h"
#include "application/flow/flow_nodes_text.h"
#include "application/flow/flow_nodes_unit.h"
#include "application/flow/flow_nodes_unit_data.h"
#include "application/flow/flow_nodes_variables.h"
#include "application/flow/flow_nodes_vector.h"
#include "application/flow/flow_parents.h"
#include "application/flow/runtime.h"
#include "application/unit/unit.h"
#include "engine/physics/actor.h"
#include "engine/physics/actor_pool.h"
#include "foundation/utility/error_handler.h"

#include <array>
#include <utility>

namespace tarrowen {
namespace flow_nodes {

using flow::dispatch;
using flow::list_count;
using flow::lists_at;
using flow::place;
using flow::word;
namespace kinds = flow::kinds;
using flow::FlowData;
using flow::FlowParentLink;
using flow::is_parent_registered;
using flow::NODE_TYPE_COUNT;
using flow::PARENT_CHECK_REGISTRY;
using flow::parent_link;
using flow::PARENT_NODE_MASK;
using flow::port_list;
using flow::write_u64;

// Gives a type a callable trigger that does nothing, in contrast to a null entry.
void empty_trigger(FlowContext *, const u32 *, u32) {}

namespace {

// The table's entries for the types no group has filled yet: null, as the listed null types.
constexpr NodeTrigger make_entry(u32 type) {
    return {type, type == 278 ? empty_trigger : nullptr};
}
// Expands 0, 1, 2 and so on into one entry each, so that entry i has type i and the table can be
// indexed by type without a search.
template <u32... I> constexpr auto make_table(std::integer_sequence<u32, I...>) {
    return std::array<NodeTrigger, sizeof...(I)>{make_entry(I)...};
}

[[noreturn]] void unknown_type(const char *function, u32 type) {
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/flow/flow_nodes", __LINE__, function,
                         "Unknown node type: %d", int(type));
}

// The first list's position comes in bytes and is divided by 4 to step over u32 words. With
// by_port the upper 16 bits of entry choose the list: 0x00020005 fires port 2. Otherwise port 0 is
// fired, whatever entry holds.
void fire(FlowContext *context, const u32 *data, u32 lists_at, u32 entry, bool by_port) {
    dispatch(context, port_list(data + lists_at / 4, by_port ? entry >> 16 : 0));
}

// Before an event runs inside a nested flow, the parent's current bound inputs are copied in.
void forward_from_parent(FlowContext *context, u32 type) {
    // These types get no copy of the parent's inputs here; the event goes on with the instance as
    // it stands.
    if (type == kinds::EXTERNAL_EVENT.type || type == kinds::SPAWN_UNIT.type ||
        type == kinds::UNIT_FLOW.type || type == kinds::SPAWN_UNIT_AT.type || type == kinds::SUBROUTINE.type)
        return;
    // A null parent_data means that the instance is not nested, so there is nothing to copy.
    const FlowParentLink link = parent_link(context->instance);
    if (!link.parent_data) return;
    const FlowData *parent_data = reinterpret_cast<const FlowData *>(link.parent_data);
    // The link's node word carries a flag beside the node index. When the flag is set, the parent
    // must still be registered before its data is read, because the link holds only a raw address.
    if ((link.node & PARENT_CHECK_REGISTRY) && !is_parent_registered(parent_data)) return;
    // A temporary context for the parent, made from its data, instance and environment but with
    // this context's unit. set_nested() receives both contexts and the parent's node, whose index
    // is what remains after the flag is masked off.
    const FlowContext parent = {parent_data, reinterpret_cast<u8 *>(link.parent_instance),
                                reinterpret_cast<FlowEnvironment *>(link.parent_environment), context->unit};
    set_nested(&parent, context, flow::node(parent_data, link.node & PARENT_NODE_MASK));
}

} // namespace

namespace {
constexpr auto initial_table = make_table(std::make_integer_sequence<u32, NODE_TYPE_COUNT>{});
}
// Zero until table_init runs. Code in other static initialisers cannot count on the entries, as
// the order between translation units is not fixed.
NodeTrigger NodeTriggerTable[NODE_TYPE_COUNT] = {};
NodeHandlers node_handlers = {};

namespace {
// The table starts as the constant one; a static initialiser copies it in before main.
struct TableInit {
    // Each group function is asked about every type and returns null for those it does not handle,
    // so a null answer keeps the entry already there. If two groups answered for one type, the
    // later one would replace the earlier.
    TableInit() {
        for (u32 i = 0; i < NODE_TYPE_COUNT; ++i) {
            NodeTriggerTable[i] = initial_table[i];
            if (TriggerFunction f = control_trigger(i)) NodeTriggerTable[i].trigger = f;
            if (TriggerFunction f = spawn_trigger(i)) NodeTriggerTable[i].trigger = f;
            for (auto group : {math_trigger, vector_trigger, bool_trigger, variable_trigger, text_trigger})
                if (TriggerFunction f = group(i)) NodeTriggerTable[i].trigger = f;
            for (auto group :
                 {camera_trigger, unit_transform_trigger, unit_data_trigger, light_trigger, material_trigger})
                if (TriggerFunction f = group(i)) NodeTriggerTable[i].trigger = f;
            for (auto group : {actor_trigger, physics_trigger, mover_trigger, raycast_trigger})
                if (TriggerFunction f = group(i)) NodeTriggerTable[i].trigger = f;
            for (auto group : {script_trigger, input_trigger, animation_trigger, effect_trigger})
                if (TriggerFunction f = group(i)) NodeTriggerTable[i].trigger = f;
            // Assigned without a test, so types that have no data handler hold null and set_data()
            // checks for it before the call.
            node_handlers.data[i] = physics_data_handler(i);
        }
        // The out-event handlers are set by type after the loop; other types keep the null they
        // were initialised with.
        node_handlers.out_event[kinds::TIMER.type] = timer_out_event;
        node_handlers.out_event[kinds::BUTTON_INPUT_EVENT.type] = button_out_event;
        node_handlers.out_event[kinds::AXIS_INPUT_EVENT.type] = axis_out_event;
        for (u32 type : {kinds::SPAWN_UNIT.type, kinds::UNIT_FLOW.type, kinds::UNSPAWN_UNIT.type,
                         kinds::SPAWN_UNIT_AT.type, kinds::SUBROUTINE.type})
            node_handlers.out_event[type] = spawn_out_event(type);
    }
} table_init;
} // namespace

// Says where a type's out lists start and whether the entry's port chooses among them. The result
// is in bytes: lists at word 1 give 4, which fire() divides back to word 1. An unlisted type
// returns known as false, which sends trigger_out_event() on to its own switch. The asserts let
// one case group share a single kind's offset, so a layout change that moves the lists of one of
// the named kinds stops the build.
EventLists event_lists(u32 type) {
    // The lists' first byte in the node data. Types 238 and 280 are no kind the data writer knows.
    static_assert(lists_at(kinds::EXTERNAL_EVENT) == 1 && lists_at(kinds::ACTOR_PAIR_EVENT) == 1 &&
                  lists_at(kinds::ACTOR_CONTACT_EVENT) == 1 && lists_at(kinds::PHYSICS_VOLUME) == 1 &&
                  lists_at(kinds::DELAY) == 1 && lists_at(kinds::UNIT_EVENT) == 1 &&
                  lists_at(kinds::MOVER_CONTACT_EVENT) == 1 && lists_at(kinds::MOVER_PAIR_EVENT) == 1);
    switch (type) {
    case kinds::EXTERNAL_EVENT.type:
    case kinds::ACTOR_PAIR_EVENT.type:
    case kinds::ACTOR_CONTACT_EVENT.type:
    case kinds::PHYSICS_VOLUME.type:
        return {true, 4 * lists_at(kinds::EXTERNAL_EVENT), true};
    case kinds::DELAY.type:
    case kinds::UNIT_EVENT.type:
    case kinds::MOVER_CONTACT_EVENT.type:
    case kinds::MOVER_PAIR_EVENT.type:
    case 238:
    case 280:
        return {true, 4 * lists_at(kinds::DELAY), false};
    case kinds::SIMPLE_ANIMATION_CONTROLLER.type:
        // This kind passes its own list count, so the port test in trigger_out_event() is made
        // against the number of lists it really has.
        return {true, 4 * lists_at(kinds::SIMPLE_ANIMATION_CONTROLLER), true,
                list_count(kinds::SIMPLE_ANIMATION_CONTROLLER)};
    case kinds::PLAY_LEVEL_STORY.type:
        return {true, 4 * lists_at(kinds::PLAY_LEVEL_STORY), true};
    default:
        return {false, 0, false};
    }
}

void trigger_out_event(FlowContext *context, const FlowNode *node, u32 entry) {
    // Must come before anything reads the instance, so that the gate word below and the nodes
    // fired later see the parent's current values.
    forward_from_parent(context, node->type);
    const u32 *data = node->data();
    if (node->type == kinds::EXTERNAL_EVENT.type) {
        // A set gate word silences the node.
        u32 gate;
        // The node data holds the byte offset of the slot, not its value; the value itself lies in
        // the instance.
        memcpy(&gate, context->instance + data[word(kinds::EXTERNAL_EVENT, "disabled")], 4);
        if (gate != 0) return;
    }
    const EventLists lists = event_lists(node->type);
    if (lists.known) {
        // Without this test a port past the end would make port_list() walk beyond the node's last
        // list. With a count of 3, ports 0 to 2 pass and port 3 is dropped.
        if (lists.by_port && (entry >> 16) >= lists.count) return;
        fire(context, data, lists.first, entry, lists.by_port);
        return;
    }
    switch (node->type) {
    // Accepted without any action; without this case the type would reach unknown_type().
    case 33:
        break;
    case kinds::SPAWN_UNIT.type:
    case kinds::UNIT_FLOW.type:
    case kinds::UNSPAWN_UNIT.type:
    case kinds::SPAWN_UNIT_AT.type:
    case kinds::SUBROUTINE.type:
    case kinds::BUTTON_INPUT_EVENT.type:
    case kinds::AXIS_INPUT_EVENT.type:
    case kinds::TIMER.type:
        // These types have logic of their own, so firing their lists is left to the handler. A
        // null handler ignores the event.
        if (OutEventHandler handler = node_handlers.out_event[node->type]) handler(context, node, entry);
        break;
    default:
        unknown_type("tarrowen::flow_nodes::trigger_out_event", node->type);
    }
}

// Stores an event's value in the node's instance slots before its lists run on it. What value
// points to depends on the type: a Unit for the unit events, an ActorEventData or a bare pointer
// for the physics volume, and whatever the registered handler expects for the contact and pair
// events.
void set_data(FlowContext *context, const FlowNode *node, u32 key, const void *value) {
    // The unit output or the block each of these kinds holds first.
    static_assert(word(kinds::UNIT_EVENT, "unit") == 0 && word(kinds::UNIT_FLOW, "unit") == 0 &&
                  word(kinds::ACTOR_PAIR_EVENT, "^") == 0 && word(kinds::ACTOR_CONTACT_EVENT, "^") == 0 &&
                  word(kinds::MOVER_CONTACT_EVENT, "^") == 0 && word(kinds::MOVER_PAIR_EVENT, "^") == 0 &&
                  word(kinds::PHYSICS_VOLUME, "^") == 0);
    // Word 0 of the node data is the byte offset of the output or block for all the kinds asserted
    // above, so one expression serves every case.
    u8 *slot = context->instance + node->data()[word(kinds::UNIT_EVENT, "unit")];
    switch (node->type) {
    case kinds::UNIT_EVENT.type:
    case kinds::UNIT_FLOW.type:
    case 238:
    case 280: {
        // The unit is read at once, so value must not be null. The 4-byte reference is stored in
        // place of the pointer, so a later read can find out that the unit has gone.
        const UnitReference reference = static_cast<const Unit *>(value)->reference;
        memcpy(slot, &reference, 4);
        break;
    }
    case kinds::ACTOR_PAIR_EVENT.type:
    case kinds::ACTOR_CONTACT_EVENT.type:
    case kinds::MOVER_CONTACT_EVENT.type:
    case kinds::MOVER_PAIR_EVENT.type:
        if (DataHandler handler = node_handlers.data[node->type]) handler(context, node, key, value);
        break;
    case kinds::PHYSICS_VOLUME.type: {
        constexpr auto &K = kinds::PHYSICS_VOLUME;
        // With this key value is itself the actor's address and is stored without being
        // dereferenced; with other keys it points to an ActorEventData.
        if (key == RAW_VALUE_KEY) {
            write_u64(slot + place(K, "this_actor"), reinterpret_cast<u64>(value));
            break;
        }
        const ActorEventData *event = static_cast<const ActorEventData *>(value);
        // The actor may have gone back to its pool since the event was posted.
        const Actor *actor = event->actor ? ActorPool::live_actor(event->actor) : nullptr;
        // A live actor at the same address may be a different one. An event posted with generation
        // 7 no longer matches once the actor there has sequence 8, and is treated as having no
        // actor.
        if (actor && event->generation != actor->sequence) actor = nullptr;
        // Written for a null actor too, so the slot never keeps the actor of an earlier event.
        write_u64(slot + place(K, "other_actor"), reinterpret_cast<u64>(actor));
        if (actor) {
            // An actor may have no unit; the slot then gets the none reference, so the previous
            // event's unit does not remain.
            const UnitReference reference = actor->unit ? actor->unit->reference : UNIT_REFERENCE_NONE;
            memcpy(slot + place(K, "other_unit"), &reference, 4);
        }
        break;
    }
    default:
        unknown_type("tarrowen::flow_nodes::set_data", node->type);
    }
}

} // namespace flow_nodes
} // namespace tarrowen
