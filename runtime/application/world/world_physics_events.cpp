#include "application/unit/unit.h"
#include "application/world/world.h"

#include <cstring>

namespace tarrowen {

namespace {

// A copy of the payload when it holds the record; records of another size are not this type.
template <typename T> bool payload(const u8 *p, u32 size, T &out) {
    if (size < sizeof(T)) return false;
    memcpy(static_cast<void *>(&out), p, sizeof(T));
    return true;
}

bool valid(const ActorSeam *a, u32 generation) {
    return a && a->generation == generation;
}
bool valid(const MoverSeam *m, u32 generation) {
    return m && m->generation == generation;
}

u32 actor_flow_index(const ActorSeam *a, u32 kind) {
    return kind < 3 ? a->flow_index[kind] : PHYSICS_NO_FLOW_INDEX;
}

} // namespace

void World::dispatch_physics_events() {
    Array<u8> &stream = physics_world->events;
    for (u32 at = 0; at + 8 <= stream.size();) {
        u32 size, type;
        memcpy(&size, &stream[at], 4);
        memcpy(&type, &stream[at + 4], 4);
        if (u64(at) + 8 + size > stream.size()) break;
        const u8 *p = &stream[at + 8];
        at += 8 + size;

        if (type == PHYSICS_ACTOR_AWAKE) {
            PhysicsActorEvent e;
            if (payload(p, size, e) && valid(e.actor, e.generation) && e.actor->unit)
                add_awake_unit(e.actor->unit);
        } else if (type == PHYSICS_ACTOR_EVENT) {
            PhysicsActorEvent e;
            if (!payload(p, size, e) || !valid(e.actor, e.generation) || e.kind > 1) continue;
            const u32 index = actor_flow_index(e.actor, e.kind);
            if (index == PHYSICS_NO_FLOW_INDEX) continue;
            if (e.actor->unit) {
                e.actor->unit->trigger_physics_flow_event(index, &e);
            } else if (e.actor->level_flow) {
                flow::set_node_data(*e.actor->level_flow, index >> 16, IdString32("physics_event").id(), &e);
                flow::trigger_output(*e.actor->level_flow, index);
                flush_flow_events();
            }
        } else if (type == PHYSICS_ACTOR_PAIR_EVENT) {
            PhysicsActorPairEvent e;
            if (!payload(p, size, e) || !valid(e.a, e.a_generation) || !valid(e.b, e.b_generation) ||
                e.kind > 2)
                continue;
            const u32 a_index = actor_flow_index(e.a, e.kind), b_index = actor_flow_index(e.b, e.kind);
            if (a_index != PHYSICS_NO_FLOW_INDEX && e.a->unit)
                e.a->unit->trigger_physics_flow_event(a_index, &e);
            if (b_index != PHYSICS_NO_FLOW_INDEX && e.b->unit) {
                // B sees the event from its own side.
                PhysicsActorPairEvent m = e;
                m.a = e.b;
                m.a_generation = e.b_generation;
                m.b = e.a;
                m.b_generation = e.a_generation;
                m.first = {-e.first.x, -e.first.y, -e.first.z};
                m.second = {-e.second.x, -e.second.y, -e.second.z};
                e.b->unit->trigger_physics_flow_event(b_index, &m);
            }
        } else if (type == PHYSICS_MOVER_EVENT) {
            PhysicsMoverEvent e;
            if (payload(p, size, e) && valid(e.mover, e.generation) &&
                e.mover->single_flow_index != PHYSICS_NO_FLOW_INDEX && e.mover->unit)
                e.mover->unit->trigger_physics_flow_event(e.mover->single_flow_index, &e);
        } else if (type == PHYSICS_MOVER_PAIR_EVENT) {
            PhysicsMoverPairEvent e;
            if (payload(p, size, e) && valid(e.a, e.a_generation) && valid(e.b, e.b_generation) &&
                e.a->pair_flow_index != PHYSICS_NO_FLOW_INDEX && e.a->unit)
                e.a->unit->trigger_physics_flow_event(e.a->pair_flow_index, &e);
        }
    }
    stream.clear();
}

} // namespace tarrowen
