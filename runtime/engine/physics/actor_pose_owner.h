#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

class Actor;

// What a physics world needs of its game world for the poses of its actors: the world pose an
// actor follows (its scene-graph node, or its entity's pose in an entity component manager) and
// the entity poses that simulated actors write back. The engine library cannot see those types, so
// the game world implements this when it makes its physics world.
class ActorPoseOwner {
public:
    // The world pose the actor follows; false when it has no pose source. Called from jobs by the
    // parallel mirror, so it must only read.
    virtual bool source_pose(const Actor &actor, Matrix4x4 &pose) = 0;
    // Places the actor's entity (transform and scene-graph component managers) at the body's pose.
    // Called only for actors that belong to an entity.
    virtual void set_entity_pose(const Actor &actor, const Quaternion &rotation, const Vector3 &position) = 0;

protected:
    ~ActorPoseOwner() = default;
};

} // namespace tarrowen
