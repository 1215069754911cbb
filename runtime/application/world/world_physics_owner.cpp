#include "application/world/world_physics_owner.h"

#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "application/scene_graph/scene_graph.h"
#include "application/world/world.h"
#include "engine/physics/actor.h"
#include "foundation/utility/math_helpers.h"

#include <math.h>

namespace tarrowen {

namespace {

// A circle around the centre in the plane of the unit vectors u and v.
void add_circle(LineObject &lines, u32 colour, const Vector3 &centre, const Vector3 &u, const Vector3 &v,
                float radius, u32 segments) {
    if (segments < 3) segments = 3;
    Vector3 previous = math::point_along(centre, u, radius);
    for (u32 i = 1; i <= segments; ++i) {
        const float a = 6.28318531f * float(i) / float(segments);
        const Vector3 p =
            math::point_along(math::point_along(centre, u, radius * cosf(a)), v, radius * sinf(a));
        lines.add_line(colour, previous, p);
        previous = p;
    }
}

} // namespace

LineObject *WorldPhysicsOwner::create_line_object() {
    LineRenderer *renderer = world->line_renderers[0];
    LineObject *lines = renderer->create_line_object(world->allocator);
    world->line_object_owners[lines] = renderer;
    return lines;
}

void WorldPhysicsOwner::destroy_line_object(LineObject *lines) {
    world->line_object_owners[lines]->destroy_line_object(world->allocator, lines);
    world->line_object_owners.remove(lines);
}

void WorldPhysicsOwner::dispatch_line_object(void *, LineObject *lines) {
    // Rendering takes the lines: what the physics world draws after this goes with the next frame.
    world->line_object_owners[lines]->dispatch(*lines);
    lines->reset();
}

void WorldPhysicsOwner::reset_line_object(LineObject *lines) {
    lines->reset();
}

void WorldPhysicsOwner::add_lines(LineObject *lines, const DebugLine *added, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const DebugLine &l = added[i];
        lines->add_line(l.colour, {l.from[0], l.from[1], l.from[2]}, {l.to[0], l.to[1], l.to[2]});
    }
}

void WorldPhysicsOwner::add_box(LineObject *lines, u32 colour, const Matrix4x4 &m, const Vector3 &h) {
    Vector3 corner[8];
    for (u32 i = 0; i < 8; ++i)
        corner[i] = math::transform_point(m, {i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
    // Corners differing in one bit share an edge.
    for (u32 i = 0; i < 8; ++i)
        for (u32 bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) lines->add_line(colour, corner[i], corner[i | bit]);
}

void WorldPhysicsOwner::add_sphere(LineObject *lines, u32 colour, const Vector3 &c, float radius,
                                   u32 segments, u32) {
    const Vector3 x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
    tarrowen::add_circle(*lines, colour, c, x, y, radius, segments);
    tarrowen::add_circle(*lines, colour, c, y, z, radius, segments);
    tarrowen::add_circle(*lines, colour, c, z, x, radius, segments);
}

void WorldPhysicsOwner::add_capsule(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to,
                                    float radius, u32 segments, u32, u32 bars) {
    Vector3 u, v;
    math::perpendicular_axes({to.x - from.x, to.y - from.y, to.z - from.z}, u, v);
    tarrowen::add_circle(*lines, colour, from, u, v, radius, segments);
    tarrowen::add_circle(*lines, colour, to, u, v, radius, segments);
    for (u32 i = 0; i < bars; ++i) {
        const float a = 6.28318531f * float(i) / float(bars);
        const Vector3 offset =
            math::point_along(math::point_along({0, 0, 0}, u, radius * cosf(a)), v, radius * sinf(a));
        lines->add_line(colour, math::point_along(from, offset, 1.0f), math::point_along(to, offset, 1.0f));
    }
}

void WorldPhysicsOwner::add_cone(LineObject *lines, u32 colour, const Vector3 &from, const Vector3 &to,
                                 float length, float radius, u32 segments) {
    lines->add_line(colour, from, to);
    const Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    const float n = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    if (n == 0) return;
    const Vector3 base = math::point_along(to, d, -length / n);
    Vector3 u, v;
    math::perpendicular_axes(d, u, v);
    tarrowen::add_circle(*lines, colour, base, u, v, radius, segments);
    for (const Vector3 &axis : {u, v}) {
        lines->add_line(colour, math::point_along(base, axis, radius), to);
        lines->add_line(colour, math::point_along(base, axis, -radius), to);
    }
}

void WorldPhysicsOwner::add_circle(LineObject *lines, u32 colour, const Vector3 &centre,
                                   const Vector3 &normal, float radius, u32 segments) {
    Vector3 u, v;
    math::perpendicular_axes(normal, u, v);
    tarrowen::add_circle(*lines, colour, centre, u, v, radius, segments);
}

bool WorldPhysicsOwner::source_pose(const Actor &actor, Matrix4x4 &pose) {
    const Matrix4x4 *p = nullptr;
    if (actor.scene_graph) {
        if (actor.node >= actor.scene_graph->node_count) return false;
        p = &actor.scene_graph->world[actor.node];
    } else if (actor.entity_scene_graphs) {
        const auto *graphs = static_cast<const SceneGraphComponent *>(actor.entity_scene_graphs);
        p = graphs->world_pose(actor.entity, actor.node == Actor::NONE ? 0 : actor.node);
    } else if (actor.entity_transforms) {
        p = static_cast<const TransformComponent *>(actor.entity_transforms)->world_pose(actor.entity);
    }
    if (!p) return false;
    pose = *p;
    return true;
}

void WorldPhysicsOwner::set_entity_pose(const Actor &actor, const Quaternion &rotation,
                                        const Vector3 &position) {
    if (actor.entity_scene_graphs) {
        auto &graphs = *static_cast<SceneGraphComponent *>(actor.entity_scene_graphs);
        const u32 instance = graphs.lookup(actor.entity);
        SceneGraph *graph = graphs.scene_graph(actor.entity);
        const u32 node = actor.node == Actor::NONE ? 0 : actor.node;
        if (!graph || node >= graph->node_count) return;
        graph->set_world_pose_from_actor(node, rotation, position);
        graphs.update_instance(instance);
    } else if (actor.entity_transforms) {
        auto &transforms = *static_cast<TransformComponent *>(actor.entity_transforms);
        if (const u32 instance = transforms.lookup(actor.entity))
            transforms.set_world_rotation_position(instance, rotation, position);
    }
}

} // namespace tarrowen
