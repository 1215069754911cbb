#pragma once

#include "engine/scene/cullable_objects.h"

namespace tarrowen::test {

inline Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A box of half size `h` around the origin, placed by the matrix; flags byte in the class word.
inline CullableRecord cullable(u32 handle, const Matrix4x4 &world, float h = 1.0f,
                               u32 flags = CULLABLE_IN_CULLED_SET, u32 render_class = 3,
                               u32 occlusion_id = 0) {
    CullableRecord r = {};
    r.world = world;
    r.local_min = {-h, -h, -h, 1.0f};
    r.local_max = {h, h, h, 1.0f};
    r.handle = handle;
    r.occlusion_id = occlusion_id;
    r.class_word = render_class | (flags << 24);
    return r;
}

} // namespace tarrowen::test
