#pragma once

#include "engine/physics/actor_pose_owner.h"
#include "engine/physics/line_object_owner.h"

namespace tarrowen {

class World;

// What a world gives its physics world: line objects of the world's first line renderer (the
// physics world's general, raycast and overlap lines) and the poses its actors follow.
class WorldPhysicsOwner final : public LineObjectOwner, public ActorPoseOwner {
public:
    explicit WorldPhysicsOwner(World &world) : world(&world) {}

    LineObject *create_line_object() override;
    void destroy_line_object(LineObject *lines) override;
    // Dispatches and empties the object, as the world does with its own passing line objects.
    void dispatch_line_object(void *render_context, LineObject *lines) override;
    void reset_line_object(LineObject *lines) override;
    void add_lines(LineObject *lines, const DebugLine *added, u32 count) override;
    // The line object draws lines only: primitives are drawn here as lines (box edges; a sphere's
    // three axis circles; a capsule's end circles and its bars).
    void add_box(LineObject *lines, u32 colour, const Matrix4x4 &pose, const Vector3 &half_extents) override;
    void add_sphere(LineObject *lines, u32 colour, const Vector3 &centre, float radius, u32 segments,
                    u32 parts) override;
    void add_capsule(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to, float radius,
                     u32 segments, u32 circles, u32 bars) override;
    void add_cone(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to, float length,
                  float radius, u32 segments) override;
    void add_circle(LineObject *lines, u32 colour, const Vector3 &centre, const Vector3 &normal, float radius,
                    u32 segments) override;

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
