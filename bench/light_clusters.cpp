// One frame's cluster lists for 1000 omni and 1000 spot lights in a 32 x 18 x 32 grid: our path
// (screen rectangles, exact slicing of omni spheres, cone narrowing, per-block masks, emission)
// against a plain one that tests every cluster of each light's range (omni: sphere against the
// cluster's sphere; spot: the cone against it) into per-cluster vectors, then flattens them.

#include "application/rendering/resource_generator/light_clusters.h"
#include "bench_ratio.h"
#include "engine/scene/light.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::resource_generator;

namespace {

// The fixed unsigned type keeps products such as W * H * L = 18432 clusters in unsigned
// arithmetic.
enum : u32 { W = 32, H = 18, L = 32, OMNI_LIGHTS = 1000, SPOT_LIGHTS = 1000 };
// Spread over the 32 slices, this makes each slice 3.125 units deep.
const float MAX_DEPTH = 100.0f;
// A 16:9 view with a 90-degree vertical field.
const ClusterProjection PROJECTION = {0.1f, 0.5625f, 1.0f};

// The group picks one of four lists: 0 or 1 for an omni light, 2 or 3 for a spot. For an omni
// light the centre is simply its position and the direction is left unset.
struct BenchLight {
    LightState state;
    Vector3 position, direction;
    Vector3 centre; // bounding sphere
    float radius;
    u32 group;
};

// The generator has a fixed seed, so both benchmarks meet the same lights on each run. Adding,
// removing or reordering a draw changes each value drawn after it, and so the whole scene.
struct Input {
    Input() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (u32 i = 0; i < OMNI_LIGHTS + SPOT_LIGHTS; ++i) {
            BenchLight l = {};
            const float depth = 1.0f + u(rng) * 80.0f;
            // Scales a draw in [-1, 1) by the view's half extent at this depth, so the position
            // falls inside the view. At depth 9 the half width is 9 / 0.5625 = 16 and the half
            // height is 9. Braces evaluate their members left to right, which fixes the order of
            // the draws.
            l.position = {(u(rng) * 2.0f - 1.0f) * depth / PROJECTION.m00, depth,
                          (u(rng) * 2.0f - 1.0f) * depth / PROJECTION.m21};
            l.state.falloff_end = 1.0f + u(rng) * 5.0f;
            l.group = u(rng) < 0.2f ? 1 : 0;
            if (i < OMNI_LIGHTS) {
                l.state.type = LightState::OMNI;
                l.centre = l.position;
                l.radius = l.state.falloff_end;
            } else {
                l.state.type = LightState::SPOT;
                l.group += 2;
                // The full angle runs from 0.3 to 1.8 radians, so the half angle passes 45 degrees
                // for some lights and both bounding sphere cases below are met.
                l.state.spot_angle_end = 0.3f + u(rng) * 1.5f;
                Vector3 d = {u(rng) * 2.0f - 1.0f, u(rng) * 2.0f - 1.0f, u(rng) * 2.0f - 1.0f};
                // The small term keeps the division defined if the drawn vector is zero.
                const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1e-6f;
                l.direction = {d.x / n, d.y / n, d.z / n};
                const float half = l.state.spot_angle_end * 0.5f, r = l.state.falloff_end;
                // Up to a half angle of 45 degrees the sphere passes through the apex and the rim;
                // beyond that it is centred on the rim's plane with the rim's radius. With r = 4,
                // a half angle of 0.5 gives a centre 2.28 along the axis and a radius of 2.28,
                // while 0.9 gives 2.49 and 3.13.
                const float along = half <= 0.7853982f ? r / (2.0f * std::cos(half)) : r * std::cos(half);
                l.radius = half <= 0.7853982f ? along : r * std::sin(half);
                l.centre = {l.position.x + l.direction.x * along, l.position.y + l.direction.y * along,
                            l.position.z + l.direction.z * along};
            }
            lights.push_back(l);
        }
    }
    std::vector<BenchLight> lights;
};

// The lights are built on the first call and then shared. Both benchmarks call this before their
// timed loop, so building them is not measured.
const Input &input() {
    static const Input in;
    return in;
}

// The query keeps pointers to the light's state and to the planes, so both must outlive it. The
// rectangle comes from the bounding sphere, which for a spot is not centred on its position.
LightClusterQuery make_query(const BenchLight &l, u32 index, const ClusterPlanes &planes) {
    LightClusterQuery q = {};
    q.rect = sphere_screen_rect(l.centre, l.radius, PROJECTION);
    q.light_index = index;
    q.width = W;
    q.height = H;
    q.layers = L;
    q.cluster_max_depth = MAX_DEPTH;
    q.position = l.position;
    q.light = &l.state;
    q.planes = &planes;
    q.projection = PROJECTION;
    return q;
}

void ours(benchmark::State &state) {
    const Input &in = input();
    Allocator &a = memory_globals::default_allocator();
    ClusterBlockLists groups[4] = {ClusterBlockLists(a), ClusterBlockLists(a), ClusterBlockLists(a),
                                   ClusterBlockLists(a)};
    std::vector<u8> cluster_data(W * H * L * 8);
    std::vector<u8> light_index;
    u64 pairs_total = 0;
    for (auto _ : state) {
        // Declared before the planes and the table, which allocate from it, so that it is
        // destroyed after them at the end of each frame.
        TempAllocator scratch;
        ClusterPlanes planes(scratch);
        // Building the planes is part of the measured frame here, while the plain version builds
        // them once before its loop.
        planes.build(W, H, L, MAX_DEPTH, PROJECTION);
        const u32 blocks = cluster_blocks_x(W) * cluster_blocks_y(H) * L;
        for (ClusterBlockLists &g : groups)
            g.reset(blocks);
        Array<u8> table(scratch);
        table.resize(blocks);
        u32 pairs = 0;
        for (u32 i = 0; i < in.lights.size(); ++i) {
            const BenchLight &l = in.lights[i];
            const LightClusterQuery q = make_query(l, i, planes);
            // Each call returns how many cluster and light pairs it added, and the sum sizes the
            // index buffer before the lists are emitted.
            pairs += l.state.type == LightState::OMNI
                         ? assign_omni_light(q, groups[l.group], table.data())
                         : assign_spot_light(q, l.direction, groups[l.group], table.data());
        }
        // Four bytes a pair. This must come before data() is taken below, since growing moves the
        // buffer. The lights are the same each frame, so it grows in the first frame only.
        if (light_index.size() < pairs * 4u) light_index.resize(pairs * 4u);
        pairs_total = emit_cluster_lists(groups, W, H, L, pairs, cluster_data.data(), light_index.data());
        benchmark::DoNotOptimize(cluster_data.data());
        benchmark::DoNotOptimize(light_index.data());
    }
    // Reported by both versions, so that the amount of work they found can be compared.
    state.counters["pairs"] = double(pairs_total);
}

struct Sphere {
    Vector3 c;
    float r;
};

// Encloses a cluster by averaging its eight corners and taking the distance to the farthest one as
// the radius. The sphere reaches outside the cluster, so a test against it can accept a light that
// misses the cluster itself.
Sphere cluster_sphere(u32 x, u32 y, u32 z) {
    const float s = MAX_DEPTH / float(L);
    // Slices are evenly thick and start at the near distance: slice 2 spans 0.1 + 6.25 = 6.35 to
    // 9.475.
    const float dn = PROJECTION.near_distance + float(z) * s, df = dn + s;
    Vector3 corners[8];
    u32 n = 0;
    for (const float d : {dn, df})
        for (const u32 cx : {x, x + 1})
            for (const u32 cy : {y, y + 1})
                corners[n++] = {(2.0f * float(cx) / float(W) - 1.0f) * d / PROJECTION.m00, d,
                                (1.0f - 2.0f * float(cy) / float(H)) * d / PROJECTION.m21};
    Vector3 c = {0, 0, 0};
    for (const Vector3 &p : corners)
        c = {c.x + p.x / 8, c.y + p.y / 8, c.z + p.z / 8};
    float r = 0.0f;
    for (const Vector3 &p : corners)
        r = std::fmax(
            r, std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z)));
    return {c, r};
}

void plain(benchmark::State &state) {
    const Input &in = input();
    Allocator &a = memory_globals::default_allocator();
    ClusterPlanes planes(a);
    planes.build(W, H, L, MAX_DEPTH, PROJECTION);
    std::vector<u8> cluster_data(W * H * L * 8);
    std::vector<u32> light_index;
    u64 pairs_total = 0;
    for (auto _ : state) {
        // Made anew each frame, so the time includes constructing 4 * 18432 vectors and the
        // allocations as they fill.
        std::vector<std::vector<u32>> lists[4];
        for (auto &g : lists)
            g.resize(W * H * L);
        for (u32 i = 0; i < in.lights.size(); ++i) {
            const BenchLight &l = in.lights[i];
            // Both ends are half-open, and the range comes from the same query that our path uses.
            const ClusterRange r = cluster_range(make_query(l, i, planes));
            const float half = l.state.spot_angle_end * 0.5f;
            // The last value is the radius the cone reaches at falloff_end along its axis. It is
            // computed for omni lights as well, but only the spot test reads it.
            const ClusterCone cone = {l.position, l.direction, l.state.falloff_end,
                                      std::tan(half) * l.state.falloff_end};
            for (i32 z = r.slice_begin; z < r.slice_end; ++z)
                for (i32 y = r.y_begin; y < r.y_end; ++y)
                    for (i32 x = r.x_begin; x < r.x_end; ++x) {
                        const Sphere s = cluster_sphere(u32(x), u32(y), u32(z));
                        bool hit;
                        if (l.state.type == LightState::OMNI) {
                            const float dx = s.c.x - l.centre.x, dy = s.c.y - l.centre.y,
                                        dz = s.c.z - l.centre.z;
                            // Comparing squares avoids a square root; both radii are non-negative,
                            // so the result is the same.
                            hit = dx * dx + dy * dy + dz * dz <= (s.r + l.radius) * (s.r + l.radius);
                        } else {
                            hit = cone_intersects_sphere(s.c, s.r, cone, std::sin(half), std::cos(half));
                        }
                        // x varies fastest, then y, then z: cluster (1, 2, 3) is (3 * 18 + 2) * 32
                        // + 1 = 1793. Lights are visited in rising order, so each list is sorted
                        // by light index.
                        if (hit) lists[l.group][(u32(z) * H + u32(y)) * W + u32(x)].push_back(i);
                    }
        }
        light_index.clear();
        for (u32 c = 0; c < W * H * L; ++c) {
            const u32 offset = u32(light_index.size());
            u8 counts[4] = {};
            // Lists are written in the order 0, 2, 1, 3 but counted under their own group number.
            // With counts of {2, 1, 3, 0}, group 2 starts at offset + 2, group 1 at offset + 5 and
            // group 3 at offset + 6.
            for (u32 g : {0u, 2u, 1u, 3u}) {
                for (u32 i : lists[g][c])
                    light_index.push_back(5 * i);
                counts[g] = u8(lists[g][c].size());
            }
            // A cluster's record is 8 bytes: the offset of its first entry, counted in entries,
            // then one count byte for each group.
            memcpy(&cluster_data[c * 8], &offset, 4);
            memcpy(&cluster_data[c * 8 + 4], counts, 4);
        }
        pairs_total = light_index.size();
        benchmark::DoNotOptimize(cluster_data.data());
        benchmark::DoNotOptimize(light_index.data());
    }
    state.counters["pairs"] = double(pairs_total);
}

} // namespace

BENCHMARK(ours)->Name("light_clusters_2000/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plain)->Name("light_clusters_2000/plain_lists")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The thread manager allocates from the memory globals, so these start first and shut down last.
// The result is held until the teardown has run. The shared lights live in a std::vector, so they
// may outlive the shutdown.
int main(int argc, char **argv) {
    memory_globals::init();
    ThreadManager *threads = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    const int result = bench_ratio::main(argc, argv);
    memory_globals::destroy_thread_arena();
    delete threads;
    memory_globals::shutdown();
    return result;
}
