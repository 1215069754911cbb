/*
 * Helpers that flow nodes use to turn instance slots into units, scene-graph nodes and text ids,
 * and to write node transforms. Slots are read through read_slot, which is given a fallback for
 * unit references. Units are held as references and dereferenced at each use, so a unit that has
 * gone gives null instead of a stale pointer. A transform write is followed by mark_changed on the
 * same graph node.
 */
#include "application/flow/flow_node_operations.h"

#include "application/flow/flow_slots.h"
#include "application/flow/runtime.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {
namespace flow {

UnitReference unit_reference_in(const FlowContext *context, u32 slot) {
    return read_slot<u32>(context, slot, UNIT_REFERENCE_NONE);
}

Unit *unit_in(const FlowContext *context, u32 slot) {
    return connected(slot) ? unit_reference::dereference(unit_reference_in(context, slot)) : nullptr;
}

u32 named_node(const FlowContext *context, const Unit &unit, u32 name_slot) {
    if (!connected(name_slot)) return 0;
    // The slot holds a 64-bit id and the lookup takes its high half: 0x1122334455667788 is
    // searched as 0x11223344. A negative result means not found and becomes node 0.
    const i32 node = unit.find_node(u32(read_slot<u64>(context, name_slot) >> 32));
    return node < 0 ? 0 : u32(node);
}

void fire_list(FlowContext *context, const u32 *lists, u32 port) {
    dispatch(context, port_list(lists, port));
}

u32 text_id(const FlowContext *context, u32 slot) {
    return IdString32(text_at(context, slot), text_length(context, slot)).id();
}

float frame_time(const FlowContext *context) {
    const World *world = context->environment ? context->environment->world : nullptr;
    return world ? world->scene_dt : 0.0f;
}

void set_node_rotation(SceneGraph &graph, u32 node, const Quaternion &rotation) {
    // Only the rotation part of the local pose is written, so position and scale stay as they
    // were.
    math::matrix3x3_from_quaternion(&graph.local[node].rot, rotation);
    graph.mark_changed(node);
}

bool move_node(UnitReference reference, SceneGraph &graph, u32 node, const FlowContext *context,
               u32 offset_slot, u32 velocity_slot) {
    Unit *unit = unit_reference::dereference(reference);
    // This test comes before the first write, so a reference to a gone unit leaves the graph
    // untouched.
    if (!unit) return false;
    Vector3 &p = graph.local[node].pos;
    if (connected(offset_slot)) {
        const Vector3 d = read_slot<Vector3>(context, offset_slot);
        p = {p.x + d.x, p.y + d.y, p.z + d.z};
    }
    // Offset and velocity add up when both are connected. With a velocity of 3 and a step of 0.02
    // the node moves 0.06; without a world the step is 0 and the velocity adds nothing.
    if (connected(velocity_slot)) {
        const Vector3 v = read_slot<Vector3>(context, velocity_slot);
        const float dt = frame_time(context);
        p = {p.x + v.x * dt, p.y + v.y * dt, p.z + v.z * dt};
    }
    graph.mark_changed(node);
    unit->world->set_moving(unit, MOVING_FRAMES);
    return true;
}

void mark_kinematic_teleport(Unit &unit) {
    TempAllocator scratch;
    Array<Unit *> queue(scratch);
    queue.push_back(&unit);
    // Breadth-first walk over the linked units. The size is read again on each pass because
    // children are appended inside the loop, and u refers to the unit itself, so growth of the
    // queue does not disturb it.
    for (u32 i = 0; i < queue.size(); ++i) {
        Unit &u = *queue[i];
        // Only kinematic rigid bodies sit in their world's kinematic list.
        for (Actor *actor : u.actors)
            if (actor && actor->kinematic_index != Actor::NONE) actor->teleport_pending = 1;
        for (Unit *child = u.first_child; child; child = child->next_sibling)
            queue.push_back(child);
    }
}

} // namespace flow
} // namespace tarrowen
