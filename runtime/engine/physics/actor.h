#pragma once

#include "foundation/utility/math_types.h"

namespace physx {
class PxRigidActor;
}

namespace tarrowen {

class ActorShapeFlags;
class PhysxPhysicsWorld;
class SceneGraph;
class Unit;

// The nearest hit of a ray on one actor's shapes. Before a hit: no hit, the ray's length as
// distance, a zero normal and material 0xFFFFFFFF.
struct ActorRaycastHit {
    u8 hit;
    float distance;
    Vector3 normal;
    u32 material; // the triangle's material on meshes and height fields, else 0xFFFFFFFF
};

struct ActorHeightFieldSize {
    u32 rows, columns;
    float height_step;
};

// The engine's record of one physics actor, pooled per physics world. Scripts see it as a light
// userdata and check `tag`; events and query results carry it with its `sequence` so that a record
// that went back to the pool and came out again is not mistaken for the old actor.
class Actor {
public:
    enum : u32 { TAG = 0x1CC84619, NONE = 0xFFFFFFFF };

    // Turns the simulation (and trigger) flags of every shape off, or back to what the shape was
    // made with. Nothing happens when the value is unchanged.
    void set_collision_enabled(bool enabled);
    // The same for the scene-query flag.
    void set_scene_query_enabled(bool enabled);
    // Contacts stay detected and reported but are no longer solved (clears the solve bit of every
    // shape's simulation filter); only the first call does anything.
    void disable_contact_response();
    // Whether a plane, triangle mesh or height field of the actor simulates: such an actor must stay
    // kinematic.
    bool has_simulated_mesh_shapes() const;
    // Gives the actor's first height-field shape new samples: `samples` holds one sample in the
    // physics layer's format for each point of the whole field, which keeps its rows, columns and
    // thickness; the shape keeps its scales.
    void replace_height_field_samples(const void *samples);
    // The rows and columns of the actor's first height-field shape and the metres of one step of
    // its 16-bit heights; false for an actor without one.
    bool height_field_size(ActorHeightFieldSize &size) const;
    // The same field's heights, rows x columns metres row by row, each rounded to the nearest
    // step (clamped to the 16-bit range); every sample keeps its materials.
    void replace_height_field_heights(const float *heights);
    // A rigid body the simulation moves (dynamic and not kinematic).
    bool is_simulated_dynamic() const;
    // Sets the velocities of a rigid dynamic body; other actors keep none.
    void set_velocity(const Vector3 &linear, const Vector3 &angular);
    // Each velocity of a rigid dynamic body alone, waking it; other actors keep none.
    void set_velocity(const Vector3 &linear);
    void set_angular_velocity(const Vector3 &angular);

    // Impulses on a rigid body, waking it (other actors take none). At a position, the impulse also
    // turns the body about its centre of mass.
    void add_impulse(const Vector3 &impulse);
    void add_impulse_at(const Vector3 &impulse, const Vector3 &position);
    void add_velocity(const Vector3 &velocity);
    // The velocity change as an impulse of the body's mass at the position; rigid dynamic bodies only.
    void add_velocity_at(const Vector3 &velocity, const Vector3 &position);
    void add_torque_impulse(const Vector3 &impulse);
    // A perfectly inelastic hit by a body of mass `mass` moving at `velocity`: the actor's velocity
    // changes by velocity * mass / (actor mass + mass).
    void push(const Vector3 &velocity, float mass);
    void push_at(const Vector3 &velocity, float mass, const Vector3 &position);

    // The body's pose in the world.
    void world_pose(Quaternion &rotation, Vector3 &position) const;
    // The world position of a rigid dynamic body's centre of mass (the actor's position for other
    // actors).
    Vector3 center_of_mass() const;
    // Casts the ray against each of the actor's shapes at its world pose, whatever the shapes'
    // flags; the nearest hit wins.
    void raycast(ActorRaycastHit &hit, const Vector3 &from, const Vector3 &direction, float length) const;

    u32 tag;
    PhysxPhysicsWorld *world;
    u32 name_id;
    SceneGraph *scene_graph; // the node the actor follows; set by its unit after creation
    u32 node;
    void *owner; // opaque to the physics world
    Unit *unit;  // null for script actors
    void *entity_transforms;
    void *entity_scene_graphs;
    u32 entity;
    float scale[3];
    u32 awake_index;     // in the world's awake-dynamic list, NONE when absent
    u32 kinematic_index; // in the world's kinematic list, NONE when absent
    u32 sequence;        // event sequence number, NONE until the actor first appears in an event
    u32 event_ids[5];    // collision (3), trigger enter, trigger leave
    u8 level_owned;      // a level's trigger actor: `owner` is the level
    u8 teleport_pending;
    u8 reserved2;
    u8 reserved3;
    physx::PxRigidActor *px_actor;
    u8 collision_enabled;
    u8 scene_query_enabled;
    u8 contact_response_enabled;
    u8 proximity_queries_enabled;
    ActorShapeFlags *shape_flags; // owned
    Actor *next_free;             // while in the pool's free list
};

} // namespace tarrowen
