/*
 * Swings a simulated bob around a bone and turns the bone toward it. The callback reads the world
 * poses of the bone and its parent, hands pivot, axes and scales to the simulation, and writes the
 * returned rotation relative to the parent. The bob's position, velocity and acceleration persist
 * in the constraint's block, in world space, between steps. Forces found late in one step stay in
 * the acceleration and are integrated at the next, so the order within a step matters.
 */
#include "engine/animation/animation_constraint_simulation.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/physics/vector_field.h"
#include "foundation/utility/math_helpers.h"

// A bob on a rod from the bone's animated position: gravity, wind, a pull back toward the parent's
// X axis, damping and the swing limit; the bone's X axis then points at the bob.

namespace tarrowen::animation_constraint {

namespace {

// Byte offsets into the constraint record, except EXPRESSIONS, which is a count: nine 4-byte words
// from 24 end at 60, where AREA begins.
enum : u32 {
    ACTIVE = 4,
    BONE = 12,
    MODE = 16,
    SOFT = 20,
    FIRST_EXPRESSION = 24,
    EXPRESSIONS = 9,
    AREA = 60,
};
// Indexes into the evaluated values, in the order of the record's expression words; the two orders
// must stay the same.
enum : u32 { TWIST, MASS, LENGTH, GRAVITY, DAMPING, LIMIT_DAMPING, STIFFNESS, LIMIT_ANGLE, WIND };

Vector3 wind_at(const VectorField &field, const Vector3 &p) {
    alignas(16) Vector4 at[1] = {{p.x, p.y, p.z, 0.0f}};
    alignas(16) Vector4 value[1];
    field.evaluate(at[0], at[0], 1, at, value);
    return {value[0].x, value[0].y, value[0].z};
}

} // namespace

Quaternion simulate_pendulum(const void *data, const Vector3 &pivot, const Vector3 &x, const Vector3 &y,
                             const Vector3 &z, const Vector3 &scales, float dt, void *vector_fields) {
    const ConstraintData d = unpack(data);
    PendulumState &s = *static_cast<PendulumState *>(d.block);
    float e[EXPRESSIONS];
    u32 seed = 0;
    for (u32 i = 0; i < EXPRESSIONS; ++i)
        e[i] = evaluate(*d.machine, d.record, AREA, word(d.record, FIRST_EXPRESSION + 4 * i), seed);
    const float twist = e[TWIST] * DEGREES_TO_RADIANS;
    // The floor of 0.001 keeps the 2 / mass below finite when the expression or the scale gives
    // zero.
    const float mass = fmaxf(e[MASS] * scales.x, 0.001f);
    const float rod_length = e[LENGTH] * scales.x;

    if (!s.initialized) {
        s.position = pivot + x * rod_length;
        s.velocity = s.acceleration = {0.0f, 0.0f, 0.0f};
        s.initialized = 1;
    }
    // The acceleration still holds what the previous step left in it. The position must move
    // before the velocity does, since its formula takes the old velocity, and the clearing
    // afterwards keeps a force from being integrated twice.
    s.acceleration = s.acceleration + Vector3{0.0f, 0.0f, -mass * e[GRAVITY]};
    s.position = s.position + s.velocity * dt + s.acceleration * (0.5f * dt * dt);
    s.velocity = s.velocity + s.acceleration * dt;
    s.acceleration = {0.0f, 0.0f, 0.0f};
    // Felt at the next step.
    if (vector_fields && e[WIND] > 0.0f) {
        const VectorField *field = wind_field(vector_fields);
        if (field) s.acceleration = wind_at(*field, s.position) * e[WIND];
    }

    Vector3 offset = s.position - pivot;
    Vector3 direction = normalise(offset);
    Vector3 limit_y = y, limit_z = z;
    twist_frame(x, twist, limit_y, limit_z);
    const u32 mode = word(d.record, MODE), soft = word(d.record, SOFT);
    if (mode != 0) {
        const SwingLimit limit = {mode,
                                  e[LIMIT_ANGLE] * DEGREES_TO_RADIANS,
                                  rod_length,
                                  e[STIFFNESS],
                                  mass,
                                  2.0f / mass,
                                  e[LIMIT_DAMPING],
                                  soft};
        apply_swing_limit(limit, dt, pivot, x, limit_y, limit_z, offset, direction, s.position, s.velocity,
                          s.acceleration);
    }
    if (e[STIFFNESS] > 0.0f && soft == 0)
        s.acceleration =
            s.acceleration + stiffness_pull(pivot, x, offset, direction, s.position, e[STIFFNESS], mass);

    // The rod keeps the bob at its length.
    const Vector3 arm = s.position - pivot;
    const float l = length(arm);
    const Vector3 n = l >= 0.0001f ? arm * (1.0f / l) : Vector3{0.0f, 0.0f, 0.0f};
    // With a rod of 1, a bob at 1.2 and dt 0.1, the position moves 0.2 inward and the velocity
    // gains 2 inward. A bob almost on the pivot has no direction, so n is zero and nothing is
    // corrected.
    s.position = s.position + n * (rod_length - l);
    s.velocity = s.velocity + n * ((rod_length - l) / dt);
    s.acceleration = s.acceleration - s.velocity * e[DAMPING];

    return swing_rotation(normalise(s.position - pivot), x, y);
}

TARROWEN_CONSTRAINT_CALLBACK(pendulum_constraint) {
    const ConstraintData d = unpack(data);
    PendulumState &s = *static_cast<PendulumState *>(d.block);
    if (word(d.record, ACTIVE) == 0) return;
    if (!steps(d, unit, PENDULUM_CONSTRAINT, dt)) {
        // Dropping the state makes the next step that runs place the bob at rest at the rod's end,
        // instead of swinging on from an outdated position.
        s.initialized = 0;
        return;
    }
    const u32 bone = word(d.record, BONE);
    const u32 node = parented_node(d.machine->scene_graph, *d.skeleton, bone, input, record);
    if (node == ConstraintSkeleton::NONE) return;
    const SceneGraph &graph = *d.machine->scene_graph;
    const ConstraintSkeleton &k = *d.skeleton;
    const Matrix4x4 w = bone_world_pose(graph, node, k.node_to_bone, input);
    const Matrix4x4 p = bone_world_pose(graph, graph.parent(node), k.node_to_bone, input);
    const Vector3 scales = {length(row(w, 0)), length(row(w, 1)), length(row(w, 2))};
    const Quaternion q = simulate_pendulum(data, row(w, 3), normalise(row(p, 0)), normalise(row(p, 1)),
                                           normalise(row(p, 2)), scales, dt, vector_fields);
    // The simulation answers in world space while the pose stores rotations relative to the
    // parent, so the parent's rotation is taken out.
    const Quaternion local = multiply(inverse(math::quaternion_from_scaled_matrix4x4(p)), q);
    // Wind or script values can make the bob non-finite: start over rather than write it.
    if (!is_finite(s.position) || !is_finite(s.velocity) || !is_finite(s.acceleration) || !is_finite(local)) {
        s.initialized = 0;
        return;
    }
    record.rotations[bone] = local;
}

} // namespace tarrowen::animation_constraint
