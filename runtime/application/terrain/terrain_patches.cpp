#include "application/terrain/terrain_object.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace tarrowen {

namespace {

// Column j of the clip coordinates of four corners (x, y, z), in the order box placement, then
// view-projection.
inline __m128 clip_column(__m128 x, __m128 y, __m128 z, const Matrix4x4 &m, u32 j) {
    __m128 c = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(m.m[0][j])), _mm_mul_ps(y, _mm_set1_ps(m.m[1][j])));
    c = _mm_add_ps(c, _mm_mul_ps(z, _mm_set1_ps(m.m[2][j])));
    return _mm_add_ps(c, _mm_set1_ps(m.m[3][j]));
}

inline float lane_min(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

inline float lane_max(__m128 v) {
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

} // namespace

bool TerrainObject::test_patch_box(TerrainPatchBox &box, const Matrix4x4 &vp) {
    const Matrix4x4 &t = box.transform;
    const float x0 = box.local_min.x + t.m[3][0], x1 = box.local_max.x + t.m[3][0];
    const float y0 = box.local_min.y + t.m[3][1], y1 = box.local_max.y + t.m[3][1];
    const float z0 = box.local_min.z + t.m[3][2], z1 = box.local_max.z + t.m[3][2];
    // Corners 0-3 on the lower face, 4-7 on the upper one; x alternates, y changes every two.
    const __m128 x = _mm_setr_ps(x0, x1, x0, x1), y = _mm_setr_ps(y0, y0, y1, y1);
    const __m128 z[2] = {_mm_set1_ps(z0), _mm_set1_ps(z1)};
    const __m128 zero = _mm_setzero_ps();
    __m128 inside[6] = {zero, zero, zero, zero, zero, zero};
    __m128 low_x = _mm_set1_ps(INFINITY), low_y = low_x, high_x = _mm_set1_ps(-INFINITY), high_y = high_x;
    for (const __m128 &face : z) {
        const __m128 cx = clip_column(x, y, face, vp, 0), cy = clip_column(x, y, face, vp, 1);
        const __m128 cz = clip_column(x, y, face, vp, 2), cw = clip_column(x, y, face, vp, 3);
        const __m128 minus_w = _mm_sub_ps(zero, cw);
        inside[0] = _mm_or_ps(inside[0], _mm_cmplt_ps(cx, cw));
        inside[1] = _mm_or_ps(inside[1], _mm_cmplt_ps(minus_w, cx));
        inside[2] = _mm_or_ps(inside[2], _mm_cmplt_ps(cy, cw));
        inside[3] = _mm_or_ps(inside[3], _mm_cmplt_ps(minus_w, cy));
        inside[4] = _mm_or_ps(inside[4], _mm_cmplt_ps(cz, cw));
        inside[5] = _mm_or_ps(inside[5], _mm_cmplt_ps(zero, cz));
        const __m128 w = _mm_add_ps(cw, _mm_set1_ps(0.0001f));
        const __m128 sx = _mm_div_ps(cx, w), sy = _mm_div_ps(cy, w);
        low_x = _mm_min_ps(low_x, sx);
        low_y = _mm_min_ps(low_y, sy);
        high_x = _mm_max_ps(high_x, sx);
        high_y = _mm_max_ps(high_y, sy);
    }
    // Culled when some plane has every corner outside it.
    int visible_bits = 1;
    for (const __m128 &plane : inside)
        visible_bits &= int(_mm_movemask_ps(plane) != 0);
    const bool visible = visible_bits != 0;
    box.screen[0] = lane_min(low_x);
    box.screen[1] = lane_min(low_y);
    box.screen[2] = lane_max(high_x);
    box.screen[3] = lane_max(high_y);
    if (visible) box.flags |= TerrainPatchBox::VISIBLE;
    return visible;
}

void TerrainObject::select_patches(const TerrainPatchNode *nodes, u32 node_count, u32 index, const Vector3 &c,
                                   float w, float h, u32 level, const TerrainPatchView &view,
                                   Array<TerrainPatch> &out) {
    if (index >= node_count) return;
    const TerrainPatchNode &node = nodes[index];
    TerrainPatchBox box;
    box.transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {c.x, c.y, c.z, 1}}};
    box.local_min = {-w / 2, -h / 2, node.lowest, 1};
    box.local_max = {w / 2, h / 2, node.highest, 1};
    box.flags = 0;
    if (!test_patch_box(box, view.view_projection)) return;

    const float size = 2 * view.base_size;
    const float level_size = std::ldexp(size, -int(level));
    const float parent_size = level > 0 ? std::ldexp(size, 1 - int(level)) : 0.0f;
    const float dx = view.camera.x - c.x, dy = view.camera.y - c.y, dz = view.camera.z - c.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float diagonal = std::sqrt(w * w + h * h);

    if (node.children[0] != TerrainPatchNode::LEAF && distance - diagonal < level_size) {
        const float qw = w / 4, qh = h / 4;
        const Vector3 centres[4] = {{c.x - qw, c.y - qh, c.z},
                                    {c.x + qw, c.y - qh, c.z},
                                    {c.x + qw, c.y + qh, c.z},
                                    {c.x - qw, c.y + qh, c.z}};
        for (u32 i = 0; i < 4; ++i)
            select_patches(nodes, node_count, node.children[i], centres[i], w / 2, h / 2, level + 1, view,
                           out);
        return;
    }
    const float start = std::min(level_size - parent_size, diagonal);
    TerrainPatch p;
    p.width = w;
    p.height = h;
    p.x = c.x;
    p.y = c.y;
    p.zero = 0;
    p.level = level;
    p.lowest = node.lowest;
    p.highest = node.highest;
    p.morph_range = parent_size - start;
    p.morph_start = start;
    p.plane_distance = view.plane[0] * c.x + view.plane[1] * c.y + view.plane[2] * c.z - view.plane[3];
    p.box = box;
    out.push_back(p);
}

} // namespace tarrowen
