#pragma once

// What the constraint kinds share: their callbacks, the unpacked callback data and the small
// quaternion and vector operations they all use.

#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_constraint.h"

#include <cmath>
#include <cstring>

namespace tarrowen::animation_constraint {

#define TARROWEN_CONSTRAINT_CALLBACK(name)                                                                   \
    void name(void *data, const AnimationPoseView &input, const AnimationPoseView &sampled,                  \
              const AnimationPoseView &record, float layer_weight, float dt, void *unit, void *line_object,  \
              void *vector_fields)

TARROWEN_CONSTRAINT_CALLBACK(position_constraint);
TARROWEN_CONSTRAINT_CALLBACK(aim_constraint);
TARROWEN_CONSTRAINT_CALLBACK(pendulum_constraint);
TARROWEN_CONSTRAINT_CALLBACK(chain_constraint);
TARROWEN_CONSTRAINT_CALLBACK(spring_constraint);
TARROWEN_CONSTRAINT_CALLBACK(rotation_constraint);
TARROWEN_CONSTRAINT_CALLBACK(ik_constraint);

inline u32 word(const u8 *record, u32 offset) {
    u32 v;
    memcpy(&v, record + offset, 4);
    return v;
}

// The four data words of a constraint's callback.
struct ConstraintData {
    const u8 *record;
    ConstraintSkeleton *skeleton;
    AnimationStateMachine *machine;
    void *block;
};
inline ConstraintData unpack(const void *data) {
    ConstraintData d;
    memcpy(&d, data, sizeof d);
    return d;
}

// False when the unit switched the kind off (a null unit runs everything).
bool enabled(const AnimationStateMachine &machine, void *unit, u32 type);

// The expression at word `offset` of the record's expression area, run on the machine.
float evaluate(AnimationStateMachine &machine, const u8 *record, u32 area, u32 offset, u32 &seed);

inline Vector3 operator+(const Vector3 &a, const Vector3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator*(const Vector3 &a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(const Vector3 &a, const Vector3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float length(const Vector3 &a) {
    return sqrtf(dot(a, a));
}
inline Vector3 cross(const Vector3 &a, const Vector3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// v / |v|, or zero below a length of 0.0001.
inline Vector3 normalise(const Vector3 &v) {
    const float l = length(v);
    return l >= 0.0001f ? v * (1.0f / l) : Vector3{0.0f, 0.0f, 0.0f};
}
inline bool is_zero(const Vector3 &v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}
inline Vector3 row(const Matrix4x4 &m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

// Hamilton product.
inline Quaternion multiply(const Quaternion &a, const Quaternion &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The conjugate over |q|^2, with a zero |q|^2 taken as 1.
inline Quaternion inverse(const Quaternion &q) {
    float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f) n = 1.0f;
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// The node's transform relative to its parent: the view's for a bone, the graph's for the root
// bone and for nodes without one.
Matrix4x4 bone_local_matrix(const SceneGraph &graph, u32 node, const u32 *node_to_bone,
                            const AnimationPoseView &view);

// The node's parent when its link is a child link to a node of the graph, else NONE.
inline u32 child_parent(const SceneGraph &graph, u32 node) {
    return graph.link_kind(node) == SCENE_GRAPH_CHILD && graph.parent(node) < graph.node_count
               ? graph.parent(node)
               : ConstraintSkeleton::NONE;
}

} // namespace tarrowen::animation_constraint
