/*
 * Simulates a chain of bones between updates and writes the outcome as local rotations into the
 * pose being built. Settings come from the constraint record, while positions, velocities and
 * accelerations live in a state block that persists from call to call. A call integrates all
 * particles first, then walks from root to tip correcting each one and turning its bone. State is
 * rebuilt from the animated pose when it is not initialised or the root has jumped, and is marked
 * for that after a refused step or a non-finite result.
 */
#include "engine/animation/animation_constraint_simulation.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/physics/vector_field.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

// A hanging row of point masses: particle 0 rides the first bone, the rest fall, feel the wind,
// keep their rest distances, are limited and pushed out of one shape; each bone then turns toward
// the next particle.

namespace tarrowen::animation_constraint {

namespace {

// Byte offsets in the constraint record. Three particles end at 108 + 3 * 40 = 228, where the
// expressions begin.
enum : u32 {
    ACTIVE = 36,
    COUNT = 44,
    GRAVITY = 48,
    PULL = 52,
    WIND = 56,
    SHAPE = 60,
    PARTICLES = 108,
    PARTICLE_BYTES = 40,
};
// Words of a particle record.
enum : u32 {
    // The first three words are used as they are; from P_TWIST on each word is the offset of an
    // expression.
    P_BONE,
    P_MODE,
    P_SOFT,
    P_TWIST,
    P_MASS,
    P_TIP,
    P_DAMPING,
    P_LIMIT_DAMPING,
    P_STIFFNESS,
    P_ANGLE
};
// A root that moves further than this (squared) in one update starts the chain over in its new place.
constexpr float MAX_ROOT_JUMP_SQUARED = 4.0f;
// Becomes a speed limit: at a dt of 0.02 it allows 10 units per second.
constexpr float MAX_STEP_LENGTH = 0.2f;

struct ChainState {
    u16 *initialized;
    Vector4 *positions, *velocities, *accelerations, *wind;
    float *rest_lengths;
};

// Offsets count bytes from the start of the block. For four particles the vectors start at 16, 80,
// 144 and 208 and the rest lengths at 272.
ChainState state_of(void *block) {
    u8 *b = static_cast<u8 *>(block);
    u16 header[6];
    u32 floats;
    memcpy(header, b, sizeof header);
    memcpy(&floats, b + sizeof header, 4);
    return {reinterpret_cast<u16 *>(b),
            reinterpret_cast<Vector4 *>(b + header[2]),
            reinterpret_cast<Vector4 *>(b + header[3]),
            reinterpret_cast<Vector4 *>(b + header[4]),
            reinterpret_cast<Vector4 *>(b + header[5]),
            reinterpret_cast<float *>(b + floats)};
}

Vector3 v3(const Vector4 &v) {
    return {v.x, v.y, v.z};
}
Vector4 v4(const Vector3 &v) {
    return {v.x, v.y, v.z, 0.0f};
}

// What the helpers need of one call. area is the byte offset of the expressions, and seed is a
// reference so that all evaluations of the call share one value.
struct Chain {
    const ConstraintData &d;
    const SceneGraph &graph;
    const ConstraintSkeleton &skeleton;
    u32 n;
    u32 area;
    u32 &seed;

    u32 particle_word(u32 k, u32 w) const { return word(d.record, PARTICLES + k * PARTICLE_BYTES + 4 * w); }
    float particle_value(u32 k, u32 w) const { return value(particle_word(k, w)); }
    float value(u32 expression) const { return evaluate(*d.machine, d.record, area, expression, seed); }
    u32 node_of(u32 k) const { return skeleton.bone_to_node[particle_word(k, P_BONE)]; }
    Matrix4x4 world(u32 node, const AnimationPoseView &view) const {
        return bone_world_pose(graph, node, skeleton.node_to_bone, view);
    }
};

// The animated pose of the chain's bones and its tip, at rest.
void initialise(const Chain &c, const ChainState &s, const AnimationPoseView &input, float &scale) {
    const u32 n = c.n;
    memset(static_cast<void *>(s.velocities), 0, n * sizeof(Vector4));
    memset(static_cast<void *>(s.accelerations), 0, n * sizeof(Vector4));
    Matrix4x4 w = {};
    // There is one bone fewer than particles, the last particle being the tip. After the loop w
    // still holds the last bone's matrix.
    for (u32 k = 0; k + 1 < n; ++k) {
        w = c.world(c.node_of(k), input);
        s.positions[k] = v4(row(w, 3));
        scale = length(row(w, 0));
        if (k >= 1) s.rest_lengths[k] = length(v3(s.positions[k - 1]) - v3(s.positions[k]));
    }
    const float tip = c.particle_value(n - 1, P_TIP);
    // The X row keeps its scale, so a tip of 0.5 on a bone scaled by 2 lies 1 unit out, matching
    // the rest length below.
    s.positions[n - 1] = v4(row(w, 3) + row(w, 0) * tip);
    s.rest_lengths[n - 1] = tip * scale;
    *s.initialized = 1;
}

} // namespace

TARROWEN_CONSTRAINT_CALLBACK(chain_constraint) {
    const ConstraintData d = unpack(data);
    // This exit leaves the state as it is, while a refused step below makes the next update start
    // afresh.
    if (!chain_constraints_enabled() || word(d.record, ACTIVE) == 0) return;
    const ChainState s = state_of(d.block);
    if (!steps(d, unit, CHAIN_CONSTRAINT, dt)) {
        *s.initialized = 0;
        return;
    }
    const u32 n = word(d.record, COUNT);
    const ConstraintSkeleton &skeleton = *d.skeleton;
    // All bones are checked before any state or rotation changes, so a chain is simulated whole or
    // not at all.
    for (u32 k = 0; k + 1 < n; ++k)
        if (parented_node(d.machine->scene_graph, skeleton, word(d.record, PARTICLES + k * PARTICLE_BYTES),
                          input, record) == ConstraintSkeleton::NONE)
            return;
    const SceneGraph &graph = *d.machine->scene_graph;

    u32 seed = 0;
    const Chain c = {d, graph, skeleton, n, PARTICLES + n * PARTICLE_BYTES, seed};
    const float gravity = c.value(word(d.record, GRAVITY));
    const float pull = fminf(fmaxf(c.value(word(d.record, PULL)), 0.0f), 1.0f);
    const float wind_factor = c.value(word(d.record, WIND));

    // Kept as it stands: the masses take the last bone's X scale only on updates that initialise.
    float scale = 1.0f;
    if (!*s.initialized) initialise(c, s, input, scale);
    const Matrix4x4 root = c.world(c.node_of(0), input);
    // Compares the stored root with the new one. Right after initialising the two agree, so the
    // work is not done twice; otherwise a jump of more than 2 units restarts the chain.
    if (dot(v3(s.positions[0]) - row(root, 3), v3(s.positions[0]) - row(root, 3)) > MAX_ROOT_JUMP_SQUARED)
        initialise(c, s, input, scale);

    // A copy, because the shape is transformed in place and the record must keep its own values
    // for the next update.
    CollisionShape shape;
    memcpy(&shape, d.record + SHAPE, sizeof shape);
    const bool collide = constraint_collisions_enabled() &&
                         (shape.type == CollisionShape::PLANE || shape.type == CollisionShape::CAPSULE);
    if (collide) {
        if (shape.bone == ConstraintSkeleton::NONE) {
            transform_collision_shape(shape, root);
        } else {
            const u32 node = shape.bone < skeleton.bone_count ? skeleton.bone_to_node[shape.bone]
                                                              : ConstraintSkeleton::NONE;
            // A shape on a bone that no node carries is nowhere.
            if (node == ConstraintSkeleton::NONE)
                shape.type = CollisionShape::NONE;
            else
                transform_collision_shape(shape, c.world(node, input));
        }
    }
    // The root is placed, not integrated; the loops below that move particles by velocity start at
    // 1.
    s.positions[0] = v4(row(root, 3));

    TempAllocator2048 scratch;
    float *mass = static_cast<float *>(scratch.allocate(n * sizeof(float), 4).pointer);
    for (u32 k = 1; k < n; ++k) {
        mass[k] = c.particle_value(k, P_MASS);
        // Uses the acceleration left by the previous update. From rest with none left, a mass of
        // 1, gravity 10 and dt 0.1 give a speed of 1 and a drop of 0.05.
        const Vector3 a = v3(s.accelerations[k]) + Vector3{0.0f, 0.0f, -mass[k] * gravity};
        s.positions[k] = v4(v3(s.positions[k]) + v3(s.velocities[k]) * dt + a * (0.5f * dt * dt));
        s.velocities[k] = v4(v3(s.velocities[k]) + a * dt);
    }
    // Spent above; from here on it gathers wind, stiffness and damping for the next update.
    memset(static_cast<void *>(s.accelerations), 0, n * sizeof(Vector4));
    if (vector_fields && wind_factor > 0.0f) {
        if (const VectorField *field = wind_field(vector_fields)) {
            Vector4 low, high;
            bounding_box(s.positions + 1, n - 1, low, high);
            field->evaluate(low, high, n - 1, s.positions + 1, s.wind + 1);
            for (u32 k = 1; k < n; ++k)
                s.accelerations[k] = v4(v3(s.wind[k]));
        }
        for (u32 k = 1; k < n; ++k)
            s.accelerations[k] = v4(v3(s.accelerations[k]) * wind_factor);
    }

    // The rotations as animated, put back should the step go non-finite.
    Quaternion *animated = static_cast<Quaternion *>(scratch.allocate(n * sizeof(Quaternion), 16).pointer);
    for (u32 k = 0; k + 1 < n; ++k)
        animated[k] = record.rotations[word(d.record, PARTICLES + k * PARTICLE_BYTES)];
    bool finite = true;
    Matrix4x4 frame = {};
    u32 frame_node = ConstraintSkeleton::NONE;
    // Runs from root to tip, because particle k is fitted to the final place of k - 1, and k + 1
    // must be limited and collided before bone k can turn toward it.
    for (u32 k = 0; k < n; ++k) {
        const Vector3 a = v3(s.positions[k]);
        Vector3 x = {}, y = {};
        if (k + 1 < n) {
            // The parent's frame in the pose being built; along a chain it is one step below the
            // previous bone's.
            const u32 node = c.node_of(k), parent = graph.parent(node);
            // The pose already holds the previous bone's new rotation, so its local matrix brings
            // that turn into this frame.
            frame =
                parent == frame_node && k > 0
                    ? math::multiply(bone_local_matrix(graph, parent, skeleton.node_to_bone, record), frame)
                    : c.world(parent, record);
            frame_node = node;
            x = normalise(row(frame, 0));
            y = normalise(row(frame, 1));
            const u32 j = k + 1;
            // The floor keeps 2 / m at 2000 or less.
            const float m = fmaxf(mass[j] * scale, 0.001f);
            const float stiffness = c.particle_value(k, P_STIFFNESS);
            Vector3 p = v3(s.positions[j]), v = v3(s.velocities[j]), acc = v3(s.accelerations[j]);
            Vector3 offset = p - a, direction = normalise(offset);
            const u32 mode = c.particle_word(k, P_MODE), soft = c.particle_word(k, P_SOFT);
            if (mode != 0) {
                const float angle = c.particle_value(k, P_ANGLE) * DEGREES_TO_RADIANS;
                const float twist = c.particle_value(k, P_TWIST) * DEGREES_TO_RADIANS;
                const float limit_damping = c.particle_value(k, P_LIMIT_DAMPING);
                // Twist turns this copy only; the bone's own y stays untwisted for swing_rotation.
                Vector3 limit_y = y, z = normalise(row(frame, 2));
                twist_frame(x, twist, limit_y, z);
                const SwingLimit limit = {mode, angle,    s.rest_lengths[j], stiffness,
                                          m,    2.0f / m, limit_damping,     soft};
                apply_swing_limit(limit, dt, a, x, limit_y, z, offset, direction, p, v, acc);
            }
            // Comes after the limit, so the shape has the last word on where the particle is.
            if (collide) collide_point(shape, p);
            if (stiffness > 0.0f && soft == 0)
                acc = acc + stiffness_pull(a, x, offset, direction, p, stiffness, m);
            s.positions[j] = v4(p);
            s.velocities[j] = v4(v);
            s.accelerations[j] = v4(acc);
        }
        // Slides the particle along its link to the rest length: at 1.25 with a rest of 1 it moves
        // 0.25 toward its predecessor.
        Vector3 moved = a;
        if (k >= 1) {
            const Vector3 delta = a - v3(s.positions[k - 1]);
            moved = a + normalise(delta) * (s.rest_lengths[k] - length(delta));
        }
        // The length error of the next link, fed back through pull: 0.1 too long at a pull of 0.5
        // adds a velocity of 0.05 / dt toward the next particle.
        Vector3 q = {0.0f, 0.0f, 0.0f};
        if (k + 1 < n) {
            const Vector3 e = v3(s.positions[k + 1]) - moved;
            q = normalise(e) * (s.rest_lengths[k + 1] - length(e));
        }
        Vector3 u = v3(s.velocities[k]) + (moved - a - q * pull) * (1.0f / dt);
        // No particle moves more than MAX_STEP_LENGTH an update.
        if (length(u) > MAX_STEP_LENGTH / dt) u = normalise(u) * (MAX_STEP_LENGTH / dt);
        if (k >= 1) s.accelerations[k] = v4(v3(s.accelerations[k]) - u * c.particle_value(k, P_DAMPING));
        if (k + 1 < n) {
            // The next particle will later slide only along this same line, so the direction is
            // already final. Taking out the parent's world rotation leaves the local one that the
            // pose stores.
            const Quaternion world = swing_rotation(normalise(v3(s.positions[k + 1]) - moved), x, y);
            const Quaternion local = multiply(inverse(math::quaternion_from_scaled_matrix4x4(frame)), world);
            finite = finite && is_finite(local);
            record.rotations[word(d.record, PARTICLES + k * PARTICLE_BYTES)] = local;
        }
        s.positions[k] = v4(moved);
        s.velocities[k] = v4(u);
    }

    // Wind or script values can make a particle non-finite: start over rather than keep it.
    for (u32 k = 0; k < n && finite; ++k)
        finite = is_finite(v3(s.positions[k])) && is_finite(v3(s.velocities[k])) &&
                 is_finite(v3(s.accelerations[k]));
    if (finite) return;
    *s.initialized = 0;
    // Visits the n - 1 bones from last to first: with n = 3 it restores k = 1, then 0.
    for (u32 k = n - 1; k-- > 0;)
        record.rotations[word(d.record, PARTICLES + k * PARTICLE_BYTES)] = animated[k];
}

} // namespace tarrowen::animation_constraint
