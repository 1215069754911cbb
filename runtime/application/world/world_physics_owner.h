#pragma once

#include "engine/physics/actor_pose_owner.h"
#include "engine/physics/line_object_owner.h"

namespace tarrowen {

class World;

// What a world gives its physics world: line objects of the world's first drawer (the physics
// world's general, raycast and overlap lines) and the poses its actors follow.
class WorldPhysicsOwner final : public LineObjectOwner, public ActorPoseOwner {
public:
    explicit WorldPhysicsOwner(World &world) : world(&world) {}

    LineObject *create_line_object() override;
    void destroy_line_object(LineObject *lines) override;
    // Dispatches and empties the object, as the world does with its own passing line objects.
    void dispatch_line_object(void *render_context, LineObject *lines) override;
    void reset_line_object(LineObject *lines) override;

    // An actor of a unit follows its scene-graph node; an entity's actor the node of its entity's
    // scene graph or the entity's transform.
    bool source_pose(const Actor &actor, Matrix4x4 &pose) override;
    // A simulated entity actor moves what it follows: the node (its graph recomputed) or the
    // transform (its subtree recomputed).
    void set_entity_pose(const Actor &actor, const Quaternion &rotation, const Vector3 &position) override;

private:
    World *world;
};

} // namespace tarrowen
