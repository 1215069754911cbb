/*
 * Turns PhysX simulation callbacks into engine event records and keeps the list of awake dynamic
 * actors current. The callbacks first drop pairs whose shapes or actors are gone, then hand the
 * rest to the world's handlers. Those find the engine actors through userData, and for contacts
 * and triggers check that an actor asked for the event before building a record. Records are
 * appended to one byte stream by post_event, so they keep the order in which PhysX reports them.
 * An actor that leaves the broadphase bounds has its unit put in out_of_world.
 */
#include "engine/physics/actor.h"
#include "engine/physics/physics_event_records.h"
#include "engine/physics/physx/physics_world_internal.h"
#include "engine/physics/physx/physx_physics_world.h"

#include <string.h>

namespace tarrowen {

namespace {

// These values index Actor::event_ids in wants, so they must stay equal to the engine's own event
// ids.
enum : u32 {
    ID_COLLISION_ENTER = ACTOR_EVENT_CONTACT_ENTER,
    ID_COLLISION_STAY = ACTOR_EVENT_CONTACT_STAY,
    ID_COLLISION_LEAVE = ACTOR_EVENT_CONTACT_LEAVE,
    ID_TRIGGER_ENTER = ACTOR_EVENT_TRIGGER_ENTER,
    ID_TRIGGER_LEAVE = ACTOR_EVENT_TRIGGER_LEAVE,
};
// Written to ContactEvent::kind as 0, 1 and 2; not to be mixed up with the ids above.
enum : u32 { CONTACT_ENTER, CONTACT_STAY, CONTACT_LEAVE };

using EventActor = ActorReference;
using ContactEvent = PhysicsContactEvent;
using TriggerEvent = PhysicsTriggerEvent;

// handle_wake posts a bare EventActor as its payload, so this size is part of the record format.
static_assert(sizeof(EventActor) == 16);

Actor *actor_of(const physx::PxActor *px) {
    return px ? static_cast<Actor *>(px->userData) : nullptr;
}

bool wants(const Actor &a, u32 id) {
    return a.event_ids[id] != Actor::NONE;
}

EventActor event_actor(PhysxPhysicsWorld &world, Actor &a) {
    return world.actors.reference(&a);
}

// Bodies that sleep and wake are the simulated ones; a kinematic body keeps its own list.
Actor *simulated_actor(physx::PxActor *px) {
    // A body that is not a PxRigidDynamic gives null here and goes on to actor_of; just the
    // kinematic ones are turned away.
    auto *body = px->is<physx::PxRigidDynamic>();
    if (body && body->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC)) return nullptr;
    return actor_of(px);
}

// Reports to `a` about `b`: the wishes of `a` alone decide, and any status other than found or
// lost is ignored.
void post_trigger(PhysxPhysicsWorld &world, Actor &a, Actor &b, physx::PxPairFlag::Enum status) {
    u32 kind;
    if (status == physx::PxPairFlag::eNOTIFY_TOUCH_FOUND && wants(a, ID_TRIGGER_ENTER))
        kind = 0;
    else if (status == physx::PxPairFlag::eNOTIFY_TOUCH_LOST && wants(a, ID_TRIGGER_LEAVE))
        kind = 1;
    else
        return;
    TriggerEvent e;
    // The record is copied out byte by byte, so padding is cleared along with the fields.
    memset(static_cast<void *>(&e), 0, sizeof e);
    e.trigger = event_actor(world, a);
    e.other = event_actor(world, b);
    e.kind = kind;
    world.post_event(&e, IdString32(PHYSICS_TRIGGER_EVENT), sizeof e);
}

} // namespace

// Appends an 8-byte header of size and type id, then the payload, and returns where the header
// starts. On an empty stream a 16-byte payload returns 0 and leaves 24 bytes, so the next record
// starts at 24. Keep offsets rather than pointers, because a later resize may move the data.
u32 PhysxPhysicsWorld::post_event(const void *payload, IdString32 event_type, u32 size) {
    const u32 offset = events.size();
    const u32 needed = offset + 8 + size;
    events.resize(needed); // grows by max(2 x capacity + 10, needed)
    const u32 header[2] = {size, event_type.id()};
    // Records follow each other without padding: after a 5-byte payload the next header would sit
    // at offset 13, hence memcpy instead of a typed write.
    memcpy(events.data() + offset, header, 8);
    if (size) memcpy(events.data() + offset + 8, payload, size);
    return offset;
}

void PhysxPhysicsWorld::handle_contact(const physx::PxContactPair &pair) {
    using physx::PxContactPairFlag;
    using physx::PxPairFlag;
    // The buffer is a member reused from pair to pair; the floor of 10 avoids several small
    // reallocations at the start.
    if (contact_points.capacity() < 10) contact_points.reserve(10);
    contact_points.resize(pair.contactCount);
    const u32 count = pair.contactCount ? pair.extractContacts(contact_points.data(), pair.contactCount) : 0;

    // A removed shape must not be dereferenced, so its flag is tested before getActor.
    Actor *a0 = pair.flags.isSet(PxContactPairFlag::eREMOVED_SHAPE_0) ? nullptr
                                                                      : actor_of(pair.shapes[0]->getActor());
    Actor *a1 = pair.flags.isSet(PxContactPairFlag::eREMOVED_SHAPE_1) ? nullptr
                                                                      : actor_of(pair.shapes[1]->getActor());
    if (!a0 || !a1) return;
    const EventActor refs[2] = {event_actor(*this, *a0), event_actor(*this, *a1)};

    // The events are per shape pair, the flags per actor pair. A body whose three shapes land one
    // after another thus enters once, with the first touch, and leaves once, with the last.
    const bool found = pair.events.isSet(PxPairFlag::eNOTIFY_TOUCH_FOUND) &&
                       pair.flags.isSet(PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH);
    const bool stay = pair.events.isSet(PxPairFlag::eNOTIFY_TOUCH_PERSISTS);
    const bool lost = pair.events.isSet(PxPairFlag::eNOTIFY_TOUCH_LOST) &&
                      pair.flags.isSet(PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH);
    // One interested side is enough; the single record names both actors.
    const bool enter_wanted = wants(*a0, ID_COLLISION_ENTER) || wants(*a1, ID_COLLISION_ENTER);
    const bool stay_wanted = wants(*a0, ID_COLLISION_STAY) || wants(*a1, ID_COLLISION_STAY);
    const bool leave_wanted = wants(*a0, ID_COLLISION_LEAVE) || wants(*a1, ID_COLLISION_LEAVE);
    // A touch that began and ended inside one step is not worth an event.
    if (found && lost) return;
    if (!((found && enter_wanted) || (stay && stay_wanted) || (lost && leave_wanted))) return;

    ContactEvent e;
    memset(static_cast<void *>(&e), 0, sizeof e);
    e.actors[0] = refs[0];
    e.actors[1] = refs[1];
    // Enter and stay need contact points to describe, while leave is posted just when there are
    // none.
    if (count > 0) {
        // The shallowest point stands for the contact.
        const physx::PxContactPairPoint *best = &contact_points[0];
        for (u32 i = 1; i < count; ++i)
            if (contact_points[i].separation > best->separation) best = &contact_points[i];
        const float frequency = float(step_settings.step_frequency);
        e.position[0] = best->position.x, e.position[1] = best->position.y, e.position[2] = best->position.z;
        e.normal[0] = best->normal.x, e.normal[1] = best->normal.y, e.normal[2] = best->normal.z;
        e.separation = best->separation;
        // Impulse divided by a full step of 1/frequency seconds: an impulse of 2 at 60 steps per
        // second gives a force of 120.
        e.force[0] = best->impulse.x * frequency;
        e.force[1] = best->impulse.y * frequency;
        e.force[2] = best->impulse.z * frequency;
        if (found && enter_wanted) {
            e.kind = CONTACT_ENTER;
            post_event(&e, IdString32(PHYSICS_CONTACT_EVENT), sizeof e);
        }
        // Not an else: a pair flagged as both found and persisting posts the same record twice,
        // with a different kind.
        if (stay && stay_wanted) {
            e.kind = CONTACT_STAY;
            post_event(&e, IdString32(PHYSICS_CONTACT_EVENT), sizeof e);
        }
    } else if (lost && leave_wanted) {
        // Position, force and separation stay zero without a point; the normal still gets unit
        // length.
        e.normal[2] = 1.0f;
        e.kind = CONTACT_LEAVE;
        post_event(&e, IdString32(PHYSICS_CONTACT_EVENT), sizeof e);
    }
}

void PhysxPhysicsWorld::handle_trigger(physx::PxShape &trigger, physx::PxShape &other,
                                       physx::PxPairFlag::Enum status) {
    Actor *a = actor_of(trigger.getActor());
    Actor *b = actor_of(other.getActor());
    // Actors made outside the engine have no record to report; that goes for either side.
    if (!a || !b) return;
    post_trigger(*this, *a, *b, status);
    // When both shapes are triggers each side is a trigger to the other, so a second record goes
    // out with the roles swapped.
    if (other.getFlags().isSet(physx::PxShapeFlag::eTRIGGER_SHAPE)) post_trigger(*this, *b, *a, status);
}

// Takes the actors off the awake list without posting an event, unlike handle_wake.
void PhysxPhysicsWorld::handle_sleep(physx::PxActor *const *sleeping, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        Actor *a = simulated_actor(sleeping[i]);
        if (a) leave_actor_list(awake_dynamic, *a, &Actor::awake_index);
    }
}

void PhysxPhysicsWorld::handle_wake(physx::PxActor *const *woken, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        Actor *a = simulated_actor(woken[i]);
        if (!a) continue;
        join_actor_list(awake_dynamic, *a, &Actor::awake_index);
        const EventActor e = event_actor(*this, *a);
        post_event(&e, IdString32(PHYSICS_ACTOR_AWAKE_EVENT), sizeof e);
    }
}

void PhysicsSimulationEvents::onWake(physx::PxActor **actors, physx::PxU32 count) {
    world->handle_wake(actors, count);
}

void PhysicsSimulationEvents::onSleep(physx::PxActor **actors, physx::PxU32 count) {
    world->handle_sleep(actors, count);
}

void PhysicsSimulationEvents::onContact(const physx::PxContactPairHeader &header,
                                        const physx::PxContactPair *pairs, physx::PxU32 count) {
    using physx::PxContactPairFlag;
    using physx::PxContactPairHeaderFlag;
    // With either actor deleted, none of the pairs can be followed back to two actors, so the
    // whole batch is dropped.
    if (header.flags.isSet(PxContactPairHeaderFlag::eREMOVED_ACTOR_0) ||
        header.flags.isSet(PxContactPairHeaderFlag::eREMOVED_ACTOR_1))
        return;
    for (u32 i = 0; i < count; ++i) {
        const physx::PxContactPair &p = pairs[i];
        if (p.flags.isSet(PxContactPairFlag::eREMOVED_SHAPE_0) ||
            p.flags.isSet(PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        // An actor can still exist but have been taken out of its scene; getScene is then null and
        // the pair is skipped.
        if (!p.shapes[0]->getActor()->getScene() || !p.shapes[1]->getActor()->getScene()) continue;
        world->handle_contact(p);
    }
}

void PhysicsSimulationEvents::onTrigger(physx::PxTriggerPair *pairs, physx::PxU32 count) {
    using physx::PxTriggerPairFlag;
    for (u32 i = 0; i < count; ++i) {
        const physx::PxTriggerPair &p = pairs[i];
        if (p.flags.isSet(PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER) ||
            p.flags.isSet(PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))
            continue;
        if (!p.triggerActor->getScene() || !p.otherActor->getScene()) continue;
        world->handle_trigger(*p.triggerShape, *p.otherShape, p.status);
    }
}

// Nothing here filters duplicates, so a unit reported for several shapes is listed several times.
void PhysicsBroadphaseEvents::onObjectOutOfBounds(physx::PxShape &, physx::PxActor &actor) {
    Actor *a = static_cast<Actor *>(actor.userData);
    if (a && a->unit) world->out_of_world.push_back(a->unit);
}

} // namespace tarrowen
