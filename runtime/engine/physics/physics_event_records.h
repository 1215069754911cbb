#pragma once

#include "engine/physics/actor_reference.h"

// The records a physics world appends to its event stream ({u32 payload size, u32 type, payload})
// for its game world to dispatch.
namespace tarrowen {

enum : u32 {
    PHYSICS_CONTACT_EVENT = 0x9E1F9EFD,
    PHYSICS_TRIGGER_EVENT = 0x7DC7CFBA,
    PHYSICS_ACTOR_AWAKE_EVENT = 0x4F266880, // payload: the ActorReference
    MOVER_HIT_ACTOR_EVENT = 0x96723FA7,
    MOVER_HIT_MOVER_EVENT = 0x76D70F80,
};

// An actor's event ids, by what happened to it (Actor::event_ids).
enum : u32 {
    ACTOR_EVENT_CONTACT_ENTER,
    ACTOR_EVENT_CONTACT_STAY,
    ACTOR_EVENT_CONTACT_LEAVE,
    ACTOR_EVENT_TRIGGER_ENTER,
    ACTOR_EVENT_TRIGGER_LEAVE,
};

// A contact between two actors, seen from the first: kind 0 enter, 1 stay, 2 leave. The normal
// points from the second towards the first.
struct PhysicsContactEvent {
    ActorReference actors[2];
    float position[3];
    float normal[3];
    float separation;
    float force[3];
    u32 kind;
};
static_assert(sizeof(PhysicsContactEvent) == 80);

// An actor entering (kind 0) or leaving (1) a trigger.
struct PhysicsTriggerEvent {
    ActorReference trigger;
    ActorReference other;
    u32 kind;
};
static_assert(sizeof(PhysicsTriggerEvent) == 40);

class Mover;

// A mover with the event sequence number it had when the event was posted.
struct MoverReference {
    Mover *mover;
    u32 sequence;
};

// A mover's sweep touched a shape of an actor (null actor: one the engine did not make).
struct MoverHitActorEvent {
    MoverReference mover;
    ActorReference actor;
    float position[3];
    float normal[3];
    float direction[3];
    float length;
};
static_assert(sizeof(MoverHitActorEvent) == 72);

// A mover's sweep touched another mover.
struct MoverHitMoverEvent {
    MoverReference mover;
    MoverReference other;
};
static_assert(sizeof(MoverHitMoverEvent) == 32);

} // namespace tarrowen
