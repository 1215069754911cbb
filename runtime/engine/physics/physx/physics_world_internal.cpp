/*
 * Converts between the engine's row-vector poses and PhysX transforms, maps material combine
 * modes, and keeps the actor lists compact. matrix_to_transform strips the scale from a pose and
 * builds the rotation through axes_to_quaternion, while pose_scale measures the scale it strips.
 * The list functions rely on the index stored in each actor matching its place in the list, so
 * lists should change only through them.
 */
#include "engine/physics/physx/physics_world_internal.h"

#include "engine/physics/actor.h"
#include "foundation/utility/error_handler.h"

#include <cmath>

namespace tarrowen {

namespace {

// Fatal texts name this source, whatever the build's paths are.
const char *const SOURCE = "runtime/engine/physics/physx/physics_world_internal";

float length(const float *v) {
    return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

physx::PxCombineMode::Enum pxcombinemode(u32 mode) {
    switch (mode) {
    case 0:
        return physx::PxCombineMode::eAVERAGE;
    case 1:
        return physx::PxCombineMode::eMIN;
    case 2:
        return physx::PxCombineMode::eMULTIPLY;
    case 3:
        return physx::PxCombineMode::eMAX;
    default:
        // No value is returned after this call, so it must not come back.
        error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, "tarrowen::pxcombinemode",
                             "Unsupported material property combine mode.");
    }
}

physx::PxTransform matrix_to_transform(const Matrix4x4 &m) {
    physx::PxTransform t(physx::PxIdentity);
    t.p = physx::PxVec3(m.m[3][0], m.m[3][1], m.m[3][2]);
    float axis[3][3];
    for (int i = 0; i < 3; ++i) {
        const float l = length(m.m[i]);
        // An axis this short has no usable direction, and dividing by its length would blow up.
        // The position is already set, so it is kept with the identity rotation.
        if (l < 0.00001f) return t;
        for (int j = 0; j < 3; ++j)
            axis[i][j] = m.m[i][j] / l;
    }
    const float det = axis[0][0] * (axis[1][1] * axis[2][2] - axis[1][2] * axis[2][1]) -
                      axis[0][1] * (axis[1][0] * axis[2][2] - axis[1][2] * axis[2][0]) +
                      axis[0][2] * (axis[1][0] * axis[2][1] - axis[1][1] * axis[2][0]);
    // A quaternion cannot hold a mirror, so one axis is flipped to make the axes right-handed.
    // Rows (-1, 0, 0), (0, 1, 0), (0, 0, 1) have determinant -1 and become the identity.
    if (det < 0.0f)
        for (float &c : axis[0])
            c = -c;
    physx::PxQuat q = axes_to_quaternion(axis);
    // Sheared axes are not at right angles and give a quaternion that is not of unit length, which
    // PhysX needs for a valid transform.
    const float n = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n > 0.0f) q = physx::PxQuat(q.x / n, q.y / n, q.z / n, q.w / n);
    t.q = q;
    return t;
}

bool pose_scale(const Matrix4x4 &pose, float scale[3]) {
    const auto &m = pose.m;
    for (int i = 0; i < 3; ++i)
        scale[i] = length(m[i]);
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Lengths cannot show a mirror, so the determinant's sign is put on all three. Axes of (2, 0,
    // 0), (0, 3, 0), (0, 0, -4) give -24 and the scale (-2, -3, -4). A zero axis gives determinant
    // 0 and counts as not mirrored.
    if (det < 0.0f)
        for (int i = 0; i < 3; ++i)
            scale[i] = -scale[i];
    return det < 0.0f;
}

physx::PxQuat axes_to_quaternion(const float axis[3][3]) {
    // r[i][j]: column j is axis j (column-vector form of the row-vector pose).
    auto r = [&](int i, int j) { return axis[j][i]; };
    float x, y, z, w;
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    // Each branch divides by s, four times the component it takes from the diagonal, so it picks
    // one that is not near zero. The identity has trace 3, s = 4 and w = 1; half a turn about X
    // has trace -1, takes the next branch with s = 4 and gives x = 1, w = 0.
    if (trace > 0.0f) {
        const float s = sqrtf(trace + 1.0f) * 2.0f;
        w = 0.25f * s;
        x = (r(2, 1) - r(1, 2)) / s;
        y = (r(0, 2) - r(2, 0)) / s;
        z = (r(1, 0) - r(0, 1)) / s;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        const float s = sqrtf(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;
        w = (r(2, 1) - r(1, 2)) / s;
        x = 0.25f * s;
        y = (r(0, 1) + r(1, 0)) / s;
        z = (r(0, 2) + r(2, 0)) / s;
    } else if (r(1, 1) > r(2, 2)) {
        const float s = sqrtf(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;
        w = (r(0, 2) - r(2, 0)) / s;
        x = (r(0, 1) + r(1, 0)) / s;
        y = 0.25f * s;
        z = (r(1, 2) + r(2, 1)) / s;
    } else {
        const float s = sqrtf(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;
        w = (r(1, 0) - r(0, 1)) / s;
        x = (r(0, 2) + r(2, 0)) / s;
        y = (r(1, 2) + r(2, 1)) / s;
        z = 0.25f * s;
    }
    return physx::PxQuat(x, y, z, w);
}

Matrix4x4 transform_to_matrix(const physx::PxTransform &t) {
    const physx::PxQuat &q = t.q;
    const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Dividing by the squared length makes any non-zero quaternion work: (0, 0, 2, 2) gives s =
    // 0.25 and the same quarter turn about Z as its unit form. A zero quaternion gives the
    // identity rotation.
    const float s = n2 != 0.0f ? 2.0f / n2 : 0.0f;
    const float xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
    const float xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
    const float wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
    Matrix4x4 m = {{{1.0f - (yy + zz), xy + wz, xz - wy, 0.0f},
                    {xy - wz, 1.0f - (xx + zz), yz + wx, 0.0f},
                    {xz + wy, yz - wx, 1.0f - (xx + yy), 0.0f},
                    {t.p.x, t.p.y, t.p.z, 1.0f}}};
    return m;
}

physx::PxTransform shape_global_pose(const physx::PxShape &shape, const physx::PxRigidActor &actor) {
    return actor.getGlobalPose() * shape.getLocalPose();
}

void leave_actor_list(Array<Actor *> &list, Actor &actor, u32 Actor::*index) {
    const u32 i = actor.*index;
    if (i == Actor::NONE) return;
    Actor *last = list.back();
    list[i] = last;
    // The moved entry's index is written before the leaving actor's is cleared, so an actor that
    // is itself the last ends with NONE. When A leaves [A, B, C] the list becomes [C, B]: order is
    // not kept, and a loop that removes at i must look at i again.
    last->*index = i;
    list.pop_back();
    actor.*index = Actor::NONE;
}

void join_actor_list(Array<Actor *> &list, Actor &actor, u32 Actor::*index) {
    if (actor.*index != Actor::NONE) return;
    // Taken before the push, when the size is still the index the new entry will get.
    actor.*index = list.size();
    list.push_back(&actor);
}

} // namespace tarrowen
