#pragma once

#include "application/application/physics_world_seam.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class Unit;
struct ActorResource;
struct JointDesc;
struct MoverDesc;

// A unit's hit-box record as the physics world keeps it.
struct UnitHitBoxSet {
    explicit UnitHitBoxSet(Allocator &a) : main(nullptr), others(a), radius_squared(0), one(1), zero{} {}
    ActorSeam *main;
    Array<ActorSeam *> others;
    float radius_squared;
    u32 one;
    u32 zero[3];
};

// What units ask of their world's physics world: actors of the resource and of its extra physics
// data, joints, movers and the hit-box set. The world's physics world answers these once it exists;
// until then this hook stands in (null: a world without physics).
class UnitPhysics {
public:
    virtual ~UnitPhysics() {}
    // Whether the physics properties mark the actor template dynamic.
    virtual bool dynamic_template(u32 actor_template) = 0;
    // Instantiates the resource's extra physics data; the number of extra actors.
    virtual u32 instantiate_extra_data(Unit &unit) = 0;
    virtual void destroy_extra_data(Unit &unit) = 0;
    // Extra actor i: its name, node name and whether it is made at spawn.
    virtual void extra_actor(Unit &unit, u32 i, u32 &name, u32 &node_name, bool &at_spawn) = 0;
    // A resource actor at its node's world pose, or extra actor i; null when refused.
    virtual ActorSeam *create_actor(Unit &unit, const ActorResource &actor, u32 node,
                                    const Matrix4x4 &pose) = 0;
    virtual ActorSeam *create_extra_actor(Unit &unit, u32 i, u32 node) = 0;
    // Resource actors and extra actors go in separate calls.
    virtual void destroy_actors(Unit &unit, ActorSeam *const *actors, u32 count, bool extra) = 0;
    virtual void set_kinematic(ActorSeam &actor, bool kinematic) = 0;
    virtual void set_velocity(ActorSeam &actor, const Vector3 &linear, const Vector3 &angular) = 0;
    // Null actors are attached to the world; `world_frame` is the root's pose for such a side.
    virtual void *create_joint(Unit &unit, const JointDesc &joint, ActorSeam *first, ActorSeam *second,
                               const Matrix4x4 &world_frame) = 0;
    virtual bool joint_broken(void *joint) = 0;
    virtual void destroy_joint(void *joint) = 0;
    virtual MoverSeam *create_mover(Unit &unit, const MoverDesc &mover, const Vector3 &position) = 0;
    virtual void destroy_mover(MoverSeam *mover) = 0;
    // The active-mover list; `position` is where an activated mover starts.
    virtual void deactivate_mover(MoverSeam *mover) = 0;
    virtual void activate_mover(MoverSeam *mover, const Vector3 &position) = 0;
    virtual Vector3 mover_position(MoverSeam *mover) = 0;
    virtual void register_hit_box_set(UnitHitBoxSet &set) = 0;
    virtual void unregister_hit_box_set(UnitHitBoxSet &set) = 0;
};

inline UnitPhysics *unit_physics = nullptr;

} // namespace tarrowen
