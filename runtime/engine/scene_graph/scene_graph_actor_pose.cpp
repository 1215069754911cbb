/*
 * Puts one node at the pose of a simulated body. The world matrix is built first, from the body's
 * rotation and position and the node's own scale; the local transform is then derived from it, and
 * the change bit makes the next kernel run carry the pose on to descendants.
 */
#include "engine/scene_graph/scene_graph.h"

#include "foundation/utility/math_helpers.h"

#include <cmath>

namespace tarrowen {

namespace {

float row_length(const float *r) {
    return sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

float determinant3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

float determinant(const Matrix4x4 &m) {
    const float(&a)[4][4] = m.m;
    float det = 0.0f;
    for (int c = 0; c < 4; ++c) {
        float minor[9];
        int k = 0;
        for (int r = 1; r < 4; ++r)
            for (int cc = 0; cc < 4; ++cc)
                if (cc != c) minor[k++] = a[r][cc];
        const float d = determinant3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6],
                                     minor[7], minor[8]);
        det += (c & 1 ? -a[0][c] : a[0][c]) * d;
    }
    return det;
}

} // namespace

void SceneGraph::set_world_pose_from_actor(u32 node, const Quaternion &rotation, const Vector3 &position) {
    const Vector3 kept_scale = local[node].scale;
    const bool has_parent = link_kind(node) == SCENE_GRAPH_CHILD;
    float target[3] = {kept_scale.x, kept_scale.y, kept_scale.z};
    // The rows of the parent's matrix carry its scale: with a local scale of 2 and a parent row of
    // length 3, the world row gets length 6.
    if (has_parent) {
        const Matrix4x4 &p = world[parent(node)];
        for (int i = 0; i < 3; ++i)
            target[i] *= row_length(p.m[i]);
    }

    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, rotation);
    Matrix4x4 &w = world[node];
    for (int i = 0; i < 3; ++i) {
        const float length = row_length(r.m[i]);
        // Dividing by the row's own length gives the row its target length even when the
        // quaternion is slightly off unit length.
        const float k = target[i] / length;
        w.m[i][0] = r.m[i][0] * k;
        w.m[i][1] = r.m[i][1] * k;
        w.m[i][2] = r.m[i][2] * k;
        w.m[i][3] = 0.0f;
    }
    w.m[3][0] = position.x;
    w.m[3][1] = position.y;
    w.m[3][2] = position.z;
    w.m[3][3] = 1.0f;

    // As world = local x parent, the local matrix is world x inverse(parent). A parent scaled by
    // 0.01 on each axis has determinant 1e-6 and counts as singular too.
    if (!has_parent) {
        local[node] = LocalTransform::from_matrix4x4(w);
    } else if (fabsf(determinant(world[parent(node)])) > 1e-5f) {
        local[node] = LocalTransform::from_matrix4x4(math::multiply(w, math::inverse(world[parent(node)])));
    }
    // The scale taken back out of a matrix carries rounding, which would add up over repeated
    // calls.
    local[node].scale = kept_scale;
    mark_changed(node);
}

} // namespace tarrowen
