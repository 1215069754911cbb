/*
 * Picks the patches of a terrain's quadtree that are to be drawn, each with its culling box.
 * select_patches puts its arguments and the spread-out matrix into a Walk, and walk recurses from
 * the given node: it culls the node's box with box_test, then either descends into the four
 * children or appends one patch. Near nodes split and distant ones are taken whole, so detail
 * follows the distance to the camera. test_patch_box runs the same test on a single box. No state
 * outlives a call.
 */
#include "application/terrain/terrain_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace tarrowen {

namespace {

// The view-projection's elements, each in all four lanes, made once per walk.
struct Columns {
    explicit Columns(const Matrix4x4 &m) {
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                e[i][j] = _mm_set1_ps(m.m[i][j]);
    }
    // Column j of the clip coordinates of four corners (x, y, z), in the order box placement,
    // then view-projection.
    __m128 clip(__m128 x, __m128 y, __m128 z, u32 j) const {
        // Points are row vectors, so the translation is row 3, added as if the point's w were 1.
        __m128 c = _mm_add_ps(_mm_mul_ps(x, e[0][j]), _mm_mul_ps(y, e[1][j]));
        c = _mm_add_ps(c, _mm_mul_ps(z, e[2][j]));
        return _mm_add_ps(c, e[3][j]);
    }
    __m128 e[4][4];
};

// 2^-level, exactly, from the float's exponent bits (the reader keeps trees far shallower than 126).
inline float power_of_half(u32 level) {
    // The exponent field has a bias of 127: level 0 gives 127 << 23, which is 1.0, and level 3
    // gives 124 << 23, which is 0.125. The clamp keeps the field at 1 or more; a field of 0 would
    // make the result zero.
    const u32 bits = (127u - (level < 126 ? level : 126)) << 23;
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

inline float lane_min(__m128 v) {
    // Folds neighbours, then halves: (4, 1, 3, 2) becomes (1, 1, 2, 2), then 1 in all four lanes.
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

inline float lane_max(__m128 v) {
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(v);
}

// Clip coordinates of the eight corners first; the screen rectangle (four divisions) only for a
// box that stays.
bool box_test(TerrainPatchBox &box, const Columns &vp) {
    // Only the translation row of the transform is read, so the box is taken as axis-aligned in
    // the space the matrix starts from. A rejected box keeps its earlier flags and screen
    // rectangle.
    const Matrix4x4 &t = box.transform;
    const float x0 = box.local_min.x + t.m[3][0], x1 = box.local_max.x + t.m[3][0];
    const float y0 = box.local_min.y + t.m[3][1], y1 = box.local_max.y + t.m[3][1];
    const float z0 = box.local_min.z + t.m[3][2], z1 = box.local_max.z + t.m[3][2];
    // Corners 0-3 on the lower face, 4-7 on the upper one; x alternates, y changes every two.
    const __m128 x = _mm_setr_ps(x0, x1, x0, x1), y = _mm_setr_ps(y0, y0, y1, y1);
    const __m128 z[2] = {_mm_set1_ps(z0), _mm_set1_ps(z1)};
    const __m128 zero = _mm_setzero_ps();
    __m128 cx[2], cy[2], cw[2];
    __m128 inside[6] = {zero, zero, zero, zero, zero, zero};
    for (u32 f = 0; f < 2; ++f) {
        cx[f] = vp.clip(x, y, z[f], 0);
        cy[f] = vp.clip(x, y, z[f], 1);
        cw[f] = vp.clip(x, y, z[f], 3);
        const __m128 cz = vp.clip(x, y, z[f], 2);
        const __m128 minus_w = _mm_sub_ps(zero, cw[f]);
        // Each entry gathers, over both faces, the corners on the inner side of one clip plane.
        // The comparisons are strict, so a corner exactly on a plane counts as outside.
        inside[0] = _mm_or_ps(inside[0], _mm_cmplt_ps(cx[f], cw[f]));
        inside[1] = _mm_or_ps(inside[1], _mm_cmplt_ps(minus_w, cx[f]));
        inside[2] = _mm_or_ps(inside[2], _mm_cmplt_ps(cy[f], cw[f]));
        inside[3] = _mm_or_ps(inside[3], _mm_cmplt_ps(minus_w, cy[f]));
        inside[4] = _mm_or_ps(inside[4], _mm_cmplt_ps(cz, cw[f]));
        inside[5] = _mm_or_ps(inside[5], _mm_cmplt_ps(zero, cz));
    }
    // Culled when some plane has every corner outside it.
    int visible_bits = 1;
    for (const __m128 &plane : inside)
        visible_bits &= int(_mm_movemask_ps(plane) != 0);
    if (!visible_bits) return false;
    // Keeps a corner whose w is exactly 0 from dividing by zero.
    const __m128 epsilon = _mm_set1_ps(0.0001f);
    const __m128 w0 = _mm_add_ps(cw[0], epsilon), w1 = _mm_add_ps(cw[1], epsilon);
    const __m128 sx0 = _mm_div_ps(cx[0], w0), sx1 = _mm_div_ps(cx[1], w1);
    const __m128 sy0 = _mm_div_ps(cy[0], w0), sy1 = _mm_div_ps(cy[1], w1);
    box.screen[0] = lane_min(_mm_min_ps(sx0, sx1));
    box.screen[1] = lane_min(_mm_min_ps(sy0, sy1));
    box.screen[2] = lane_max(_mm_max_ps(sx0, sx1));
    box.screen[3] = lane_max(_mm_max_ps(sy0, sy1));
    box.flags |= TerrainPatchBox::VISIBLE;
    return true;
}

struct Walk {
    const TerrainPatchNode *nodes;
    u32 node_count;
    const TerrainPatchView &view;
    Columns view_projection;
    Array<TerrainPatch> &out;
};

void walk(const Walk &k, u32 index, const Vector3 &c, float w, float h, u32 level) {
    if (index >= k.node_count) return;
    const TerrainPatchNode &node = k.nodes[index];
    const TerrainPatchView &view = k.view;
    TerrainPatchBox box;
    box.transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {c.x, c.y, c.z, 1}}};
    box.local_min = {-w / 2, -h / 2, node.lowest, 1};
    box.local_max = {w / 2, h / 2, node.highest, 1};
    box.flags = 0;
    // A rejected node drops its whole subtree, so a node's height range has to enclose those of
    // its descendants.
    if (!box_test(box, k.view_projection)) return;

    const float size = 2 * view.base_size;
    // With a base size of 512, levels 0, 1 and 2 have sizes 1024, 512 and 256.
    const float level_size = size * power_of_half(level);
    const float parent_size = level > 0 ? 2 * level_size : 0.0f;
    const float dx = view.camera.x - c.x, dy = view.camera.y - c.y, dz = view.camera.z - c.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float diagonal = std::sqrt(w * w + h * h);

    // A root of 512 by 512 has a diagonal of about 724, so with a level size of 1024 it splits
    // while the camera is nearer than about 1748 to its centre.
    if (node.children[0] != TerrainPatchNode::LEAF && distance - diagonal < level_size) {
        const float qw = w / 4, qh = h / 4;
        // Children keep c.z, the height their own ranges are relative to. A patch 512 wide centred
        // on x = 0 gives children 256 wide centred on -128 and 128.
        walk(k, node.children[0], {c.x - qw, c.y - qh, c.z}, w / 2, h / 2, level + 1);
        walk(k, node.children[1], {c.x + qw, c.y - qh, c.z}, w / 2, h / 2, level + 1);
        walk(k, node.children[2], {c.x + qw, c.y + qh, c.z}, w / 2, h / 2, level + 1);
        walk(k, node.children[3], {c.x - qw, c.y + qh, c.z}, w / 2, h / 2, level + 1);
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
    k.out.push_back(p);
}

} // namespace

bool TerrainObject::test_patch_box(TerrainPatchBox &box, const Matrix4x4 &view_projection) {
    return box_test(box, Columns(view_projection));
}

void TerrainObject::select_patches(const TerrainPatchNode *nodes, u32 node_count, u32 index, const Vector3 &c,
                                   float w, float h, u32 level, const TerrainPatchView &view,
                                   Array<TerrainPatch> &out) {
    // Patches are appended depth first, and out is not cleared before.
    const Walk k = {nodes, node_count, view, Columns(view.view_projection), out};
    walk(k, index, c, w, h, level);
}

} // namespace tarrowen
