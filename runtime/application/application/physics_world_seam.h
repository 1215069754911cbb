#pragma once

#include "engine/physics/physics_sdk.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// Stand-ins for a world's physics until the physics world exists: the physics world with its
// per-frame operations, event stream and lock flag, and the actors and movers its events name.
namespace tarrowen {

class Level;
class Unit;
struct LineRenderer;
struct ParticleRayHit;

// A function and its data, run on the main thread while the physics or animation jobs run.
struct UpdateCallback {
    void (*function)(void *data);
    void *data;
};

enum : u32 { PHYSICS_NO_FLOW_INDEX = 0xFFFFFFFF };

struct FlowContext;

struct ActorSeam {
    u32 generation;
    Unit *unit;                    // null for an actor of a level
    const FlowContext *level_flow; // the Flow of the actor's level; null for an actor of a unit
    u32 flow_index[3];
    u32 node; // the unit's scene-graph node the actor drives
    u8 dynamic, kinematic, awake;
    Quaternion rotation;
    Vector3 position;
};

struct MoverSeam {
    u32 generation;
    Unit *unit;
    u32 single_flow_index;
    u32 pair_flow_index;
};

// The event records of a physics world's stream: {u32 payload size, u32 type} and the payload.
enum PhysicsEventType : u32 {
    PHYSICS_ACTOR_AWAKE = 0x4F266880,
    PHYSICS_ACTOR_EVENT = 0x7DC7CFBA,
    PHYSICS_ACTOR_PAIR_EVENT = 0x9E1F9EFD,
    PHYSICS_MOVER_EVENT = 0x96723FA7,
    PHYSICS_MOVER_PAIR_EVENT = 0x76D70F80,
};

struct PhysicsActorEvent { // also the payload of PHYSICS_ACTOR_AWAKE, without the kind
    ActorSeam *actor;
    u32 generation;
    u32 kind;
};
struct PhysicsActorPairEvent {
    ActorSeam *a;
    u32 a_generation;
    ActorSeam *b;
    u32 b_generation;
    Vector3 first, second;
    u32 kind;
};
struct PhysicsMoverEvent {
    MoverSeam *mover;
    u32 generation;
};
struct PhysicsMoverPairEvent {
    MoverSeam *a;
    u32 a_generation;
    MoverSeam *b;
    u32 b_generation;
};

class PhysicsWorldSeam {
public:
    explicit PhysicsWorldSeam(Allocator &a) : events(a), locked(0) {}
    virtual ~PhysicsWorldSeam() = default;

    // Runs the simulation while the callback runs on the calling thread.
    virtual void update(float dt, const UpdateCallback &callback) {
        if (callback.function) callback.function(callback.data);
    }
    virtual void post_simulation(float dt) {}
    virtual void mirror_kinematics() {}
    virtual void end_update() {}
    virtual void end_update_queries() {}
    virtual void process_queries() {}
    virtual void final_scene_step() {}
    // The particle events' questions; jobs ask them while nothing else touches the physics world.
    virtual bool particle_raycast(const Vector3 &origin, const Vector3 &direction, ParticleRayHit &hit) {
        return false;
    }
    virtual void particle_physics_query(void *query, float parameter) {}

    // Records {u32 payload size, u32 type, payload}; the world empties it after reading.
    Array<u8> events;
    u8 locked; // script calls into the physics world are refused while set
};

// Makes a world's physics world from the physics system's allocator; tests put their own here.
using PhysicsWorldFactory = PhysicsWorldSeam *(*)(PhysicsSdk &system, LineRenderer *debug_lines,
                                                  const void *cloth_settings);
inline PhysicsWorldFactory physics_world_factory = nullptr;

inline PhysicsWorldSeam *create_physics_world(PhysicsSdk &system, LineRenderer *debug_lines,
                                              const void *cloth_settings) {
    if (physics_world_factory) return physics_world_factory(system, debug_lines, cloth_settings);
    return make_new<PhysicsWorldSeam>(system, system);
}

inline void destroy_physics_world(PhysicsSdk &system, PhysicsWorldSeam *world) {
    make_delete(system, world);
}

} // namespace tarrowen
