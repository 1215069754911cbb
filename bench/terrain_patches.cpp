// Terrain patch selection over a 9-level quadtree from 100 camera positions: the walk with its
// four-wide box test, beside the same walk testing each corner against each plane in turn.

#include "application/terrain/terrain_object.h"
#include "bench_ratio.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

// Times two ways of choosing terrain patches over the same data. main fills the shared nodes and
// views once, before the benchmarks run, and both benchmarks work from them. One hands each view
// to TerrainObject::select_patches; the other starts scalar_walk at the root, which drops a node
// whose box fails scalar_box_test, descends into the four children while the camera is near, and
// otherwise appends a patch. The random generators have fixed seeds, so repeated runs of one build
// see the same tree and cameras.
constexpr u32 LEVELS = 9, CAMERAS = 100;
constexpr float SIZE = 4096;

std::vector<TerrainPatchNode> nodes;
std::vector<TerrainPatchView> views;

// Children are numbered level by level, so each comes after its parent.
void build_tree() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> height(0, 60);
    u32 first_of_level = 0, count = 1;
    for (u32 level = 0; level < LEVELS; ++level) {
        // The next level starts right after this one, so node i has its children at next + 4 * i
        // onwards. Level 1 starts at 1 and has 4 nodes: next is 5, and its second node (i = 1)
        // gets children 9 to 12.
        const u32 next = first_of_level + count;
        for (u32 i = 0; i < count; ++i) {
            const float low = -height(random), high = height(random);
            // scalar_walk recognises a leaf by children[0] alone, so the zeros after LEAF are not
            // read as indices.
            TerrainPatchNode n = {low, high, {TerrainPatchNode::LEAF, 0, 0, 0}};
            if (level + 1 < LEVELS)
                for (u32 c = 0; c < 4; ++c)
                    n.children[c] = next + 4 * i + c;
            // Child indices are places in this vector, so the append order must match the
            // numbering above.
            nodes.push_back(n);
        }
        first_of_level = next;
        count *= 4;
    }
}

void build_views() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-SIZE / 2, SIZE / 2), heading(0, 6.2831853f);
    const CameraProjection p = {
        0.5f, 3000, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, CameraProjection::FROM_FOV};
    const Matrix4x4 projection = camera::perspective_matrix(p, 16.0f / 9.0f);
    for (u32 i = 0; i < CAMERAS; ++i) {
        const float a = heading(random), x = position(random), y = position(random);
        // Looking along its +y, turned about z and tilted a little down.
        const float c = std::cos(a), s = std::sin(a);
        // The rows are the camera's axes and then its position, for row vectors multiplied from
        // the left. 0.96 and 0.28 keep the axes at unit length: 0.9216 + 0.0784 = 1.
        Matrix4x4 pose = {{{c, s, 0, 0},
                           {-s * 0.96f, c * 0.96f, -0.28f, 0},
                           {-s * 0.28f, c * 0.28f, 0.96f, 0},
                           {x, y, 80, 1}}};
        TerrainPatchView v;
        v.view_projection = math::multiply(math::inverse(pose), projection);
        // The height is 0 although the pose stands at 80. Patch centres have z 0 too, so
        // scalar_walk measures distance along the ground.
        v.camera = {x, y, 0};
        v.plane[0] = -s * 0.96f;
        v.plane[1] = c * 0.96f;
        v.plane[2] = -0.28f;
        // The view direction dotted with the camera position. Subtracting it from a point's own
        // dot product gives how far the point lies ahead of the camera, negative when behind.
        v.plane[3] = v.plane[0] * x + v.plane[1] * y + v.plane[2] * 80;
        v.base_size = SIZE;
        views.push_back(v);
    }
}

// Builds 2 to the power of -level directly from the float's exponent bits: level 3 gives 124 <<
// 23, which is 0.125. The cap at 126 keeps the exponent field at 1 or more, so the result stays a
// normal number and the subtraction cannot wrap.
float power_of_half(u32 level) {
    const u32 bits = (127u - (level < 126 ? level : 126)) << 23;
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

bool scalar_box_test(TerrainPatchBox &box, const Matrix4x4 &vp) {
    // A plane's entry is cleared by the first corner inside it. The box is rejected only when all
    // eight corners are outside one and the same plane, so a box beyond a frustum corner can still
    // pass.
    bool outside[6] = {true, true, true, true, true, true};
    float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
    // The three bits of corner pick min or max per axis: corner 5 takes max x, min y and max z.
    for (u32 corner = 0; corner < 8; ++corner) {
        const float p[3] = {(corner & 1 ? box.local_max.x : box.local_min.x) + box.transform.m[3][0],
                            (corner & 2 ? box.local_max.y : box.local_min.y) + box.transform.m[3][1],
                            (corner & 4 ? box.local_max.z : box.local_min.z) + box.transform.m[3][2]};
        float o[4];
        for (u32 k = 0; k < 4; ++k)
            o[k] = p[0] * vp.m[0][k] + p[1] * vp.m[1][k] + p[2] * vp.m[2][k] + vp.m[3][k];
        const bool inside[6] = {o[0] < o[3], -o[3] < o[0], o[1] < o[3], -o[3] < o[1], o[2] < o[3], 0 < o[2]};
        for (u32 plane = 0; plane < 6; ++plane)
            if (inside[plane]) outside[plane] = false;
        // The small offset keeps the division finite for a corner whose w is exactly zero.
        const float w = o[3] + 0.0001f;
        lo_x = std::min(lo_x, o[0] / w), hi_x = std::max(hi_x, o[0] / w);
        lo_y = std::min(lo_y, o[1] / w), hi_y = std::max(hi_y, o[1] / w);
    }
    box.screen[0] = lo_x, box.screen[1] = lo_y, box.screen[2] = hi_x, box.screen[3] = hi_y;
    for (u32 plane = 0; plane < 6; ++plane)
        if (outside[plane]) return false;
    // The flag is added to what is there, so the caller has to set flags to 0 beforehand.
    box.flags |= TerrainPatchBox::VISIBLE;
    return true;
}

// The walk as the terrain runs it, with the scalar box test.
struct Walk {
    const TerrainPatchView &view;
    Array<TerrainPatch> &out;
};

void scalar_walk(const Walk &k, u32 index, const Vector3 &c, float w, float h, u32 level) {
    const TerrainPatchNode &node = nodes[index];
    const TerrainPatchView &view = k.view;
    TerrainPatchBox box;
    box.transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {c.x, c.y, c.z, 1}}};
    box.local_min = {-w / 2, -h / 2, node.lowest, 1};
    box.local_max = {w / 2, h / 2, node.highest, 1};
    box.flags = 0;
    if (!scalar_box_test(box, view.view_projection)) return;
    const float size = 2 * view.base_size;
    const float level_size = size * power_of_half(level);
    const float parent_size = level > 0 ? 2 * level_size : 0.0f;
    const float dx = view.camera.x - c.x, dy = view.camera.y - c.y, dz = view.camera.z - c.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz), diagonal = std::sqrt(w * w + h * h);
    // Nearness is scaled to the level. At level 1 the patch is 2048 wide, its diagonal about 2896
    // and level_size 4096, so it splits when the camera is nearer than about 6992.
    if (node.children[0] != TerrainPatchNode::LEAF && distance - diagonal < level_size) {
        // Child centres lie a quarter of the size from this centre, in the order of children: a
        // root of 4096 gives centres at plus and minus 1024.
        const float qw = w / 4, qh = h / 4;
        scalar_walk(k, node.children[0], {c.x - qw, c.y - qh, c.z}, w / 2, h / 2, level + 1);
        scalar_walk(k, node.children[1], {c.x + qw, c.y - qh, c.z}, w / 2, h / 2, level + 1);
        scalar_walk(k, node.children[2], {c.x + qw, c.y + qh, c.z}, w / 2, h / 2, level + 1);
        scalar_walk(k, node.children[3], {c.x - qw, c.y + qh, c.z}, w / 2, h / 2, level + 1);
        return;
    }
    const float start = std::min(level_size - parent_size, diagonal);
    TerrainPatch p = {w,
                      h,
                      c.x,
                      c.y,
                      0,
                      level,
                      node.lowest,
                      node.highest,
                      parent_size - start,
                      start,
                      view.plane[0] * c.x + view.plane[1] * c.y + view.plane[2] * c.z - view.plane[3],
                      box};
    k.out.push_back(p);
}

void patches_ours(benchmark::State &state) {
    Array<TerrainPatch> out(memory_globals::default_allocator());
    u64 chosen = 0;
    for (auto _ : state) {
        for (const TerrainPatchView &v : views) {
            out.clear();
            TerrainObject::select_patches(nodes.data(), nodes.size(), 0, {0, 0, 0}, SIZE, SIZE, 0, v, out);
            chosen += out.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["patches_per_view"] = double(chosen) / double(state.iterations() * CAMERAS);
}

void patches_scalar(benchmark::State &state) {
    Array<TerrainPatch> out(memory_globals::default_allocator());
    for (auto _ : state) {
        for (const TerrainPatchView &v : views) {
            out.clear();
            scalar_walk({v, out}, 0, {0, 0, 0}, SIZE, SIZE, 0);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(patches_ours)->Name("terrain_patches/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(patches_scalar)->Name("terrain_patches/scalar")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    // The benchmarks' arrays take the default allocator, so it must exist before they run; they
    // are locals and are gone again before shutdown.
    memory_globals::init();
    build_tree();
    build_views();
    const int result = bench_ratio::main(argc, argv);
    memory_globals::shutdown();
    return result;
}
