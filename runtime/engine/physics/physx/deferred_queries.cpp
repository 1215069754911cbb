/*
 * Delivers queued raycast and overlap results to their callbacks, and draws them when the sdk
 * flags ask for it. process_queries takes the whole pending list, then for each record draws,
 * calls back and deletes, in that order. Raycasts are drawn into lines[1] and overlaps into
 * lines[2], and each of these is reset while its flag is off.
 */
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/pending_query.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/renderer/line_object.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/math_helpers.h"

#include <math.h>

namespace tarrowen {

namespace {

enum : u32 { HIT_COLOUR = 0xFF00FF00, MISS_COLOUR = 0xFFFF0000 };

// Rays are drawn at most this long.
const float MAX_DRAWN_RAY = 1000.0f;

const Matrix4x4 IDENTITY_POSE = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

void add_query_line(Array<DebugLine> &lines, const Vector3 &a, const Vector3 &b, u32 colour) {
    lines.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, colour});
}

// A circle of radius 0.1 in 12 segments around the point, in the plane of the normal.
void add_hit_circle(Array<DebugLine> &lines, const Vector3 &centre, const Vector3 &normal) {
    Vector3 u, v;
    math::perpendicular_axes(normal, u, v);
    const float radius = 0.1f;
    const u32 segments = 12;
    Vector3 previous = math::point_along(centre, u, radius);
    // Step 3 of 12 is a quarter turn, which puts the point 0.1 along v. The loop includes i = 12,
    // a full turn, so the last segment closes the circle.
    for (u32 i = 1; i <= segments; ++i) {
        const float angle = 6.28318531f * float(i) / float(segments);
        const Vector3 p =
            math::point_along(math::point_along(centre, u, radius * cosf(angle)), v, radius * sinf(angle));
        add_query_line(lines, previous, p, HIT_COLOUR);
        previous = p;
    }
}

} // namespace

// The kind tells which half of the record counts; the shape and overlap members get placeholder
// values here.
PendingQuery::PendingQuery(Allocator &a, const PhysicsRay &ray, const RaycastResult &result)
    : kind(RAYCAST), ray(ray), raycast(a, result), shape{OverlapShape::SPHERE, IDENTITY_POSE, {1, 1, 1}},
      overlap(a) {}

PendingQuery::PendingQuery(Allocator &a, const OverlapShape &shape, const OverlapResult &result)
    : kind(OVERLAP), ray{}, raycast(a), shape(shape), overlap(a, result) {}

void PhysxPhysicsWorld::process_queries() {
    // Queries that the callbacks make wait for the next call.
    Array<PendingQuery *> queries(world_allocator);
    // The swap leaves pending_queries empty, so a callback that adds a query does not change the
    // array being walked.
    queries.swap(pending_queries);
    for (PendingQuery *q : queries) {
        switch (q->kind) {
        case PendingQuery::RAYCAST:
            // Drawing comes before the callback, so the lines show the result as it stood before
            // the callback ran.
            if (sdk->draw_raycasts) draw_raycast(*q);
            q->raycast.callback(*this, q->raycast);
            break;
        case PendingQuery::OVERLAP:
            if (sdk->draw_overlaps) draw_overlap(*q);
            q->overlap.callback(*this, q->overlap);
            break;
        default:
            TW_ERROR("%s", ""); // an unknown kind is a broken record
        }
        // The record dies here, so a callback must not keep a reference to the result it was
        // given. It has to have been allocated from world_allocator.
        make_delete(world_allocator, q);
    }
    // A line object that is drawn into keeps its lines until rendering has dispatched them.
    if (!sdk->draw_raycasts) line_owner->reset_line_object(lines[1]);
    // The resets run even when no query was pending, so old lines go on the first call after a
    // flag is switched off.
    if (!sdk->draw_overlaps) line_owner->reset_line_object(lines[2]);
}

void PhysxPhysicsWorld::draw_raycast(const PendingQuery &q) {
    const RaycastResult &r = q.raycast;
    const Vector3 &origin = q.ray.origin;
    Array<DebugLine> drawn(world_allocator);
    // The cap keeps very long rays drawable: length 20 ends at 20, length 5000 at 1000.
    const Vector3 end = math::point_along(origin, q.ray.direction, fminf(q.ray.length, MAX_DRAWN_RAY));
    if (!r.hit) {
        add_query_line(drawn, origin, end, MISS_COLOUR);
    } else if (r.type == RAYCAST_CLOSEST) {
        add_query_line(drawn, origin, r.closest.position, HIT_COLOUR);
        add_hit_circle(drawn, r.closest.position, r.closest.normal);
    } else if (r.type == RAYCAST_ALL) {
        for (const PhysicsHit &h : r.hits) {
            add_query_line(drawn, origin, h.position, HIT_COLOUR);
            add_hit_circle(drawn, h.position, h.normal);
        }
    } else {
        // Other raycast types have no hit position to draw to, so the ray is shown at its drawn
        // length in the hit colour.
        add_query_line(drawn, origin, end, HIT_COLOUR);
    }
    lines[1]->add_lines(drawn.data(), drawn.size());
}

void PhysxPhysicsWorld::draw_overlap(const PendingQuery &q) {
    const u32 colour = q.overlap.hit ? HIT_COLOUR : MISS_COLOUR;
    const Matrix4x4 &m = q.shape.pose;
    const Vector3 centre = {m.m[3][0], m.m[3][1], m.m[3][2]};
    const Vector3 &size = q.shape.size;
    switch (q.shape.type) {
    case OverlapShape::SPHERE:
        // The largest component serves as the radius, so size {1, 2, 3} is drawn with radius 3.
        lines[2]->add_sphere(colour, centre, fmaxf(size.x, fmaxf(size.y, size.z)), 20, 2);
        break;
    case OverlapShape::AXIS_ALIGNED_BOX:
    case OverlapShape::ORIENTED_BOX:
        lines[2]->add_box(colour, m, size);
        break;
    case OverlapShape::CAPSULE: {
        // The capsule stands along the pose's y axis, and size.y is half its full height, caps
        // included. Size {0.5, 2, 0.5} gives r = 0.5 and cap centres 1.5 either side of the
        // centre.
        const float r = fmaxf(size.x, size.z);
        const float h = size.y - r;
        const Vector3 y = {m.m[1][0], m.m[1][1], m.m[1][2]};
        lines[2]->add_capsule(colour, math::point_along(centre, y, -h), math::point_along(centre, y, h), r,
                              20, 2, 10);
        break;
    }
    default:
        break;
    }
}

} // namespace tarrowen
