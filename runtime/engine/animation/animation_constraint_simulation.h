#pragma once

// What the simulated kinds (pendulum, chain, spring) share: their state blocks, the swing limit,
// the chain's collision shape and the wind.

#include "engine/animation/animation_constraint_kinds.h"

namespace tarrowen {
struct VectorField;
}

namespace tarrowen::animation_constraint {

// Updates longer than this (and empty ones) restart the simulations instead of stepping them.
constexpr float MAX_SIMULATION_STEP = 0.0625f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

struct PendulumState {
    u8 initialized;
    Vector3 position; // the bob, world space
    Vector3 velocity;
    Vector3 acceleration; // applied by the next step
};
static_assert(sizeof(PendulumState) == 40);

struct SpringState {
    u8 initialized;
    Vector3 position; // world space
    Vector3 velocity;
};
static_assert(sizeof(SpringState) == 28);

struct SwingLimit {
    u32 mode;    // 0 none, 1 plane, 3 half-space; every mode also keeps the cone
    float angle; // radians; 0 leaves the cone open
    float length;
    float stiffness;
    float mass;
    float two_over_mass;
    float damping;
    u32 soft; // 0: positions and velocities are corrected; else accelerations are added
};

// Keeps the point `position` (at `offset` = position - pivot, `direction` its unit vector) inside
// the limit around the frame X, Y, Z of the pivot; all five vectors are updated in place.
void apply_swing_limit(const SwingLimit &limit, float dt, const Vector3 &pivot, const Vector3 &x,
                       const Vector3 &y, const Vector3 &z, Vector3 &offset, Vector3 &direction,
                       Vector3 &position, Vector3 &velocity, Vector3 &acceleration);

// Y and Z turned about X by -twist radians.
void twist_frame(const Vector3 &x, float twist, Vector3 &y, Vector3 &z);

// The acceleration that pulls the point (at `offset` from the pivot, along `direction`) back toward
// the X axis.
Vector3 stiffness_pull(const Vector3 &pivot, const Vector3 &x, const Vector3 &offset,
                       const Vector3 &direction, const Vector3 &position, float stiffness, float mass);

// The world rotation whose X axis is e, its Z axis as square to e and y (or to e and x when e is
// along y) as may be; the identity for a zero e.
Quaternion swing_rotation(const Vector3 &e, const Vector3 &x, const Vector3 &y);

// One pendulum step for the callback data (record and state block) at the pivot in the parent's
// frame X, Y, Z; the bone's world rotation.
Quaternion simulate_pendulum(const void *data, const Vector3 &pivot, const Vector3 &x, const Vector3 &y,
                             const Vector3 &z, const Vector3 &scales, float dt, void *vector_fields);

// The chain's collision shape: 48 bytes of its record, copied before each update moves it.
struct CollisionShape {
    enum : u32 { NONE = 0, PLANE = 1, CAPSULE = 2 };
    u32 type;
    u32 bone;      // whose world pose carries it; ConstraintSkeleton::NONE: particle 0's bone
    u32 transform; // non-zero: rotated and translated by the pose; 0: only translated
    float a[3];    // plane: normal; capsule: first end
    float b[3];    // plane: b[0] the distance; capsule: second end
    float c[3];    // plane: a point on it; capsule: radius, segment length, radius squared
};
static_assert(sizeof(CollisionShape) == 48);

void transform_collision_shape(CollisionShape &shape, const Matrix4x4 &m);
// Moves p out of the shape; true when it was inside.
bool collide_point(const CollisionShape &shape, Vector3 &p);

// The world's field named "wind", or null; `vector_fields` is the world's table or null.
const VectorField *wind_field(void *vector_fields);

inline bool is_finite(const Vector3 &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool is_finite(const Quaternion &q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// False when the unit switched the kind off or the step is unusable: the caller's state restarts.
bool steps(const ConstraintData &d, void *unit, u32 type, float dt);

// The node of a bone of both views that has a parent to turn against, else ConstraintSkeleton::NONE
// (also without a scene graph): such bones stay as animated.
inline u32 parented_node(const SceneGraph *graph, const ConstraintSkeleton &skeleton, u32 bone,
                         const AnimationPoseView &input, const AnimationPoseView &record) {
    if (!graph || bone >= skeleton.bone_count || bone >= input.count || bone >= record.count)
        return ConstraintSkeleton::NONE;
    const u32 node = skeleton.bone_to_node[bone];
    if (node >= graph->node_count || child_parent(*graph, node) == ConstraintSkeleton::NONE)
        return ConstraintSkeleton::NONE;
    return node;
}

} // namespace tarrowen::animation_constraint
