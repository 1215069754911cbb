/*
 * Steps the point once per call and writes its place back as the bone's local position. The anchor
 * and the parent matrix are taken from the input pose, the result goes to the record, and the
 * state between calls lives in the constraint's own block. Any reset just clears the initialized
 * flag, so the next valid step starts at rest on the anchor.
 */
#include "engine/animation/animation_constraint_simulation.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/utility/math_helpers.h"

// A point mass on a spring to the bone's animated position; the bone moves to the point and keeps
// its rotation and scale.

namespace tarrowen::animation_constraint {

namespace {

enum : u32 { BONE = 16, MODE = 20, FIRST_EXPRESSION = 24, AREA = 64 };

} // namespace

TARROWEN_CONSTRAINT_CALLBACK(spring_constraint) {
    const ConstraintData d = unpack(data);
    SpringState &s = *static_cast<SpringState *>(d.block);
    if (!steps(d, unit, SPRING_CONSTRAINT, dt)) {
        s.initialized = 0;
        return;
    }
    const u32 bone = word(d.record, BONE);
    const u32 node = parented_node(d.machine->scene_graph, *d.skeleton, bone, input, record);
    // Leaves before the scene graph is dereferenced; the stored point is kept for the next call.
    if (node == ConstraintSkeleton::NONE) return;
    const SceneGraph &graph = *d.machine->scene_graph;
    const ConstraintSkeleton &k = *d.skeleton;
    const Matrix4x4 w = bone_world_pose(graph, node, k.node_to_bone, input);
    const Vector3 x = row(w, 0), y = row(w, 1), z = row(w, 2), anchor = row(w, 3);
    if (!s.initialized) {
        s.position = anchor;
        s.velocity = {0.0f, 0.0f, 0.0f};
        s.initialized = 1;
    }
    float e[4];
    u32 seed = 0;
    for (u32 i = 0; i < 4; ++i)
        e[i] = evaluate(*d.machine, d.record, AREA, word(d.record, FIRST_EXPRESSION + 4 * i), seed);
    // The length scale follows the bone's X scale.
    const float l = fmaxf(e[0] * length(x), 0.001f);

    const Vector3 g = {0.0f, 0.0f, -l * e[1]};
    // The point moves with the old velocity first, and the spring then pulls from where it has
    // arrived. Swapping these steps changes how the spring swings.
    s.position = s.position + s.velocity * dt + g * (0.5f * dt * dt);
    s.velocity = s.velocity + g * dt;
    s.velocity = s.velocity - (s.position - anchor) * (e[2] / l * dt);
    const float speed = length(s.velocity);
    // This equals speed x sqrt(e[3]): at speed 10 and e[3] = 4 it is 20, so a step of 0.01 takes
    // 0.2 off the speed.
    const float damping = sqrtf(speed * speed * e[3]);
    const Vector3 u = speed >= 0.0001f ? s.velocity * (1.0f / speed) : Vector3{0.0f, 0.0f, 0.0f};
    s.velocity = s.velocity - u * (damping * dt);
    if (word(d.record, MODE) == 1) {
        // With unit axes, h is how far the point lies from the anchor along X. At h = -0.2 it is
        // moved 0.2 forward onto the plane through the anchor, and the velocity is rebuilt from
        // its Y and Z parts.
        const float h = dot(x, s.position - anchor);
        if (h < 0.0f) {
            s.position = s.position - x * h;
            s.velocity = y * dot(y, s.velocity) + z * dot(z, s.velocity);
        }
    }

    const Matrix4x4 parent = bone_world_pose(graph, graph.parent(node), k.node_to_bone, input);
    const Vector3 local = math::transform_point(math::inverse(parent), s.position);
    // Script values can make the point non-finite: start over rather than write it.
    if (!is_finite(s.position) || !is_finite(s.velocity) || !is_finite(local)) {
        s.initialized = 0;
        return;
    }
    record.positions[bone] = local;
}

} // namespace tarrowen::animation_constraint
