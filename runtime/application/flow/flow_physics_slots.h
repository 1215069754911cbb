#pragma once

#include "application/flow/flow_slots.h"
#include "application/flow/runtime.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/physics/actor_pool.h"
#include "engine/physics/mover.h"

// What the physics nodes share: units, actors and movers read from slots, the world's physics and
// their out lists. Actor and mover slots hold raw handles that may outlive their objects, so a
// handle is followed only while a live pool holds it as a live record.
namespace tarrowen {
namespace flow {

inline Unit *unit_at(const FlowContext *context, u32 slot) {
    return connected(slot) ? unit_reference::dereference(read_slot<u32>(context, slot)) : nullptr;
}

inline Actor *actor_at(const FlowContext *context, u32 slot) {
    const u64 handle = read_slot<u64>(context, slot);
    return handle ? ActorPool::live_actor(reinterpret_cast<const void *>(handle)) : nullptr;
}

inline Mover *mover_at(const FlowContext *context, u32 slot) {
    const u64 handle = read_slot<u64>(context, slot);
    return handle ? MoverPool::live_mover(reinterpret_cast<const void *>(handle)) : nullptr;
}

inline void write_handle(const FlowContext *context, u32 slot, const void *object) {
    write_slot<u64>(context, slot, reinterpret_cast<u64>(object));
}

inline PhysxPhysicsWorld *physics_of(const FlowContext *context) {
    return context->environment && context->environment->world ? context->environment->world->physics_world
                                                               : nullptr;
}

// The unit reference of an object's unit; none without one.
inline UnitReference reference_of(const Unit *unit) {
    return unit ? unit->reference : UNIT_REFERENCE_NONE;
}

// Fires the port list that starts at word `word` of the node data.
inline void fire_list_at(FlowContext *context, const u32 *data, u32 word) {
    dispatch(context, reinterpret_cast<const FlowPortList *>(data + word));
}

} // namespace flow
} // namespace tarrowen
