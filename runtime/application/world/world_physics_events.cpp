#include "application/flow/flow_nodes_physics.h"
#include "application/level/level.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "engine/physics/mover.h"
#include "engine/physics/physics_event_records.h"
#include "engine/physics/physx/physx_physics_world.h"

#include <cstring>

namespace tarrowen {

namespace {

// A copy of the payload when it holds the record; records of another size are not this type.
template <typename T> bool payload(const u8 *p, u32 size, T &out) {
    if (size < sizeof(T)) return false;
    memcpy(static_cast<void *>(&out), p, sizeof(T));
    return true;
}

// Whether the reference still names the actor it was made for (its record may have been reused).
bool valid(const ActorReference &r) {
    return r.actor && r.actor->tag == Actor::TAG && r.actor->sequence == r.sequence;
}

// The actor's unit while the reference is valid; null for actors without a unit.
Unit *unit_of(const ActorReference &r) {
    return valid(r) ? r.actor->unit : nullptr;
}

// Whether the reference still names the mover it was made for (its slot may hold another now).
bool valid(const MoverReference &r) {
    return r.mover && r.mover->sequence == r.sequence;
}

// Flow's event nodes read every record as the full payload; shorter ones are padded with zeros.
template <typename T> flow_nodes::PhysicsEventPayload padded(const T &record) {
    static_assert(sizeof(T) <= sizeof(flow_nodes::PhysicsEventPayload));
    flow_nodes::PhysicsEventPayload p = {};
    memcpy(static_cast<void *>(&p), &record, sizeof record);
    return p;
}

// The mover's owner fires the event unless either is missing.
void fire(const Mover &mover, u32 event, void *record) {
    if (mover.owner && event != Mover::NONE)
        static_cast<Unit *>(mover.owner)->trigger_flow_physics_event(event, record);
}

} // namespace

void World::dispatch_physics_events() {
    Array<u8> &stream = physics_world->event_stream();
    for (u32 at = 0; at + 8 <= stream.size();) {
        u32 size, type;
        memcpy(&size, &stream[at], 4);
        memcpy(&type, &stream[at + 4], 4);
        if (u64(at) + 8 + size > stream.size()) break;
        const u8 *p = &stream[at + 8];
        at += 8 + size;

        if (type == PHYSICS_ACTOR_AWAKE_EVENT) {
            ActorReference r;
            if (!payload(p, size, r)) continue;
            if (Unit *unit = unit_of(r)) add_awake_unit(unit);
        } else if (type == PHYSICS_TRIGGER_EVENT) {
            PhysicsTriggerEvent e;
            if (!payload(p, size, e) || e.kind > 1) continue;
            Unit *unit = unit_of(e.trigger);
            const u32 index =
                unit ? e.trigger.actor->event_ids[ACTOR_EVENT_TRIGGER_ENTER + e.kind] : Actor::NONE;
            const flow_nodes::PhysicsEventPayload record = padded(e);
            if (index != Actor::NONE) unit->trigger_flow_physics_event(index, &record);
            // A level's trigger: its owner is the level, whose Flow node the event id names.
            if (!unit && valid(e.trigger) && e.trigger.actor->level_owned && e.trigger.actor->owner) {
                const u32 id = e.trigger.actor->event_ids[ACTOR_EVENT_TRIGGER_ENTER + e.kind];
                if (id != Actor::NONE)
                    static_cast<Level *>(e.trigger.actor->owner)->trigger_flow_event(id, &record);
            }
        } else if (type == PHYSICS_CONTACT_EVENT) {
            PhysicsContactEvent e;
            if (!payload(p, size, e) || e.kind > 2) continue;
            // Both ends must still be the actors the contact was between.
            if (!valid(e.actors[0]) || !valid(e.actors[1])) continue;
            const Actor &a = *e.actors[0].actor, &b = *e.actors[1].actor;
            // The contact kinds are the first three event ids.
            const u32 a_index = a.unit ? a.event_ids[e.kind] : Actor::NONE;
            const u32 b_index = b.unit ? b.event_ids[e.kind] : Actor::NONE;
            if (a_index != Actor::NONE) a.unit->trigger_flow_physics_event(a_index, &e);
            if (b_index != Actor::NONE) {
                // B sees the contact from its own side.
                PhysicsContactEvent m = e;
                m.actors[0] = e.actors[1];
                m.actors[1] = e.actors[0];
                for (int i = 0; i < 3; ++i) {
                    m.normal[i] = -e.normal[i];
                    m.force[i] = -e.force[i];
                }
                b.unit->trigger_flow_physics_event(b_index, &m);
            }
        } else if (type == MOVER_HIT_ACTOR_EVENT) {
            MoverHitActorEvent e;
            // A reused actor record would hand the Flow another actor.
            if (!payload(p, size, e) || !valid(e.mover) || (e.actor.actor && !valid(e.actor))) continue;
            fire(*e.mover.mover, e.mover.mover->actor_collision_event, &e);
        } else if (type == MOVER_HIT_MOVER_EVENT) {
            MoverHitMoverEvent e;
            if (!payload(p, size, e) || !valid(e.mover) || !valid(e.other)) continue;
            flow_nodes::PhysicsEventPayload record = padded(e);
            fire(*e.mover.mover, e.mover.mover->mover_collision_event, &record);
        }
    }
    stream.clear();
}

} // namespace tarrowen
