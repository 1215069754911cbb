#include "application/world/world_physics_owner.h"

#include "application/scene_graph/scene_graph.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "foundation/utility/math_helpers.h"

#include <math.h>

namespace tarrowen {

LineObject *WorldPhysicsOwner::create_line_object() {
    return world->create_line_object(*world->line_drawers[0]);
}

void WorldPhysicsOwner::destroy_line_object(LineObject *lines) {
    world->destroy_line_object(*world->line_drawers[0], lines);
}

void WorldPhysicsOwner::dispatch_line_object(void *, LineObject *lines) {
    // Rendering takes the lines: what the physics world draws after this goes with the next frame.
    world->dispatch_line_object(lines);
    lines->reset();
}

void WorldPhysicsOwner::reset_line_object(LineObject *lines) {
    lines->reset();
}

void WorldPhysicsOwner::add_lines(LineObject *lines, const DebugLine *added, u32 count) {
    for (u32 i = 0; i < count; ++i)
        lines->lines.push_back(added[i]);
}

void WorldPhysicsOwner::add_box(LineObject *lines, u32 colour, const Matrix4x4 &m, const Vector3 &h) {
    lines->add_box(colour, m, h);
}

void WorldPhysicsOwner::add_sphere(LineObject *lines, u32 colour, const Vector3 &c, float radius,
                                   u32 segments, u32 parts) {
    lines->add_sphere(colour, c, radius, i32(segments), i32(parts));
}

void WorldPhysicsOwner::add_capsule(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to,
                                    float radius, u32 segments, u32 circles, u32 bars) {
    lines->add_capsule(colour, from, to, radius, i32(segments), i32(circles), i32(bars));
}

void WorldPhysicsOwner::add_cone(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to,
                                 float length, float radius, u32 segments) {
    lines->add_line(colour, from, to);
    const Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    const float n = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    if (n == 0) return;
    lines->add_cone(colour, to, math::point_along(to, d, -length / n), radius, i32(segments), 4);
}

void WorldPhysicsOwner::add_circle(LineObject *lines, u32 colour, const Vector3 &centre,
                                   const Vector3 &normal, float radius, u32 segments) {
    lines->add_circle(colour, centre, radius, normal, i32(segments));
}

bool WorldPhysicsOwner::source_pose(const Actor &actor, Matrix4x4 &pose) {
    if (actor.scene_graph) {
        if (actor.node >= actor.scene_graph->node_count) return false;
        pose = actor.scene_graph->world[actor.node];
        return true;
    }
    if (actor.entity_scene_graphs) {
        const auto *component = static_cast<const SceneGraphComponent *>(actor.entity_scene_graphs);
        const Matrix4x4 *p = component->world_pose(actor.entity, actor.node == Actor::NONE ? 0 : actor.node);
        if (!p) return false;
        pose = *p;
        return true;
    }
    return false;
}

void WorldPhysicsOwner::set_entity_pose(const Actor &, const Quaternion &, const Vector3 &) {}

} // namespace tarrowen
