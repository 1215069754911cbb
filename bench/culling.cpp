// Frustum culling of 100k objects: the 4-lane sphere and box kernels as jobs on the pool (the
// caller and up to seven workers), beside a plain scalar loop over the same store on one thread.

#include "engine/scene/culling.h"
#include "bench_ratio.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"

#include <benchmark/benchmark.h>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

// One random scene and one camera serve two pairs of benchmarks, a sphere test against the frustum
// planes and a box test in clip space. Each benchmark writes one mask word per object, and the
// scalar loops write all bits set for a kept object and zero for a culled one. The planes are
// derived from the same matrix that the box test multiplies by, so both pairs cull against one
// frustum. The store is read column by column, with an object's index selecting its entry in each
// column.
constexpr u32 OBJECTS = 100000;
using C = CullableObjects;

ThreadManager *thread_manager;
ThreadPool *pool;
C *store;
RenderCamera *view_camera;
Matrix4x4 view_projection;

// Sums into a zeroed result, so out has to start empty. Points are row vectors here, so the
// transform applied first stands on the left: world, then view_projection.
Matrix4x4 multiply(const Matrix4x4 &a, const Matrix4x4 &b) {
    Matrix4x4 out = {};
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            for (u32 k = 0; k < 4; ++k)
                out.m[r][c] += a.m[r][k] * b.m[k][c];
    return out;
}

void build() {
    store = new C(memory_globals::default_allocator());
    std::mt19937 random(5);
    std::uniform_real_distribution<float> pos(-500, 500), axis(-1, 1), size(0.2f, 3);
    for (u32 h = 0; h < OBJECTS; ++h) {
        CullableRecord r = {};
        for (u32 i = 0; i < 3; ++i)
            for (u32 k = 0; k < 3; ++k)
                r.world.m[i][k] = axis(random);
        r.world.m[3][0] = pos(random);
        r.world.m[3][1] = pos(random);
        // Heights are squeezed to the range -50 to 50, while x and y reach 500 either way.
        r.world.m[3][2] = pos(random) * 0.1f;
        r.world.m[3][3] = 1;
        // Sizes lie between 0.2 and 3, so the minimum is negative and the maximum positive on each
        // axis and no box is inverted. Braced values are evaluated left to right, which keeps the
        // order of the random draws fixed.
        r.local_min = {-size(random), -size(random), -size(random), 1};
        r.local_max = {size(random), size(random), size(random), 1};
        r.handle = h;
        r.class_word = 1u << 24;
        store->add(r, 0, 0);
    }
    const CameraProjection p = {
        0.5f, 400, 1.2f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, CameraProjection::FROM_FOV};
    view_projection = camera::perspective_matrix(p, 16.0f / 9.0f);
    // The camera sits at the identity pose, so the projection alone serves as the view-projection
    // matrix, and the planes derived from it are in world space.
    view_camera = new RenderCamera(p, camera::identity());
    camera::frustum_planes(view_projection, view_camera->planes);
}

void sphere_ours(benchmark::State &state) {
    std::vector<u32> mask(store->size());
    for (auto _ : state) {
        // A new request for each iteration, since the jobs to wait for are reached through its
        // jobs member. The wait must finish before the mask is read or r goes out of scope.
        SphereCullingRequest r = {view_camera, store,  culling::SPHERE_OBJECTS_PER_JOB, mask.data(), nullptr,
                                  0,           nullptr};
        culling::sphere_culling(&r, 1, memory_globals::default_allocator(), *pool);
        culling::wait_for_sphere_culling(r.jobs);
        benchmark::DoNotOptimize(mask.data());
    }
}

void sphere_scalar(benchmark::State &state) {
    std::vector<u32> mask(store->size());
    for (auto _ : state) {
        const float *x = store->column(C::SPHERE_X), *y = store->column(C::SPHERE_X + 1),
                    *z = store->column(C::SPHERE_X + 2), *rad = store->column(C::SPHERE_RADIUS);
        for (u32 i = 0; i < store->count; ++i) {
            bool inside = true;
            for (const CameraPlane &p : view_camera->planes)
                inside = inside && p.a * x[i] + p.b * y[i] + p.c * z[i] + rad[i] >= p.d;
            mask[i] = inside ? 0xFFFFFFFF : 0;
        }
        benchmark::DoNotOptimize(mask.data());
    }
}

void obb_ours(benchmark::State &state) {
    const u32 n = store->size();
    std::vector<u32> mask(n);
    // One allocation cut into four columns of n floats: low x, low y, high x and high y, in the
    // order the scalar loop also uses.
    std::vector<float> rects(4 * n);
    for (auto _ : state) {
        ObbCullingRequest r = {view_projection,
                               store,
                               culling::OBB_OBJECTS_PER_JOB,
                               nullptr,
                               n,
                               0.001f,
                               0.001f,
                               rects.data(),
                               rects.data() + n,
                               rects.data() + 2 * n,
                               rects.data() + 3 * n,
                               mask.data(),
                               nullptr};
        culling::obb_culling_indirection(&r, 1, memory_globals::default_allocator(), *pool);
        culling::wait_for_obb_culling(r.jobs);
        benchmark::DoNotOptimize(mask.data());
    }
}

// Projects the eight corners of each box, culls it when all of them lie beyond one same frustum
// side, and otherwise drops it if its screen rectangle is too small. The 0.001 limits equal the
// ones passed in obb_ours and should change with them.
void obb_scalar(benchmark::State &state) {
    const u32 n = store->size();
    std::vector<u32> mask(n);
    std::vector<float> rects(4 * n);
    for (auto _ : state) {
        for (u32 i = 0; i < store->count; ++i) {
            Matrix4x4 world;
            for (u32 k = 0; k < 16; ++k)
                world.m[k / 4][k % 4] = store->column(C::MATRIX + k)[i];
            const Matrix4x4 clip = multiply(world, view_projection);
            // The six side flags start true and survive only if every corner is outside that side.
            // A box whose corners are outside different sides is therefore kept, even if it misses
            // the frustum. crosses works the other way round: a single corner suffices.
            bool left = true, right = true, bottom = true, top = true, far = true, near = true,
                 crosses = false;
            float lo_x = 3.4e38f, lo_y = 3.4e38f, hi_x = -3.4e38f, hi_y = -3.4e38f;
            for (u32 corner = 0; corner < 8; ++corner) {
                float c[3], o[4];
                for (u32 a = 0; a < 3; ++a)
                    c[a] = store->column((corner >> a) & 1 ? C::LOCAL_MAX_X + a : C::LOCAL_MIN_X + a)[i];
                for (u32 k = 0; k < 4; ++k)
                    o[k] = c[0] * clip.m[0][k] + c[1] * clip.m[1][k] + c[2] * clip.m[2][k] + clip.m[3][k];
                left = left && o[0] <= -o[3];
                right = right && o[0] >= o[3];
                bottom = bottom && o[1] <= -o[3];
                top = top && o[1] >= o[3];
                far = far && o[2] >= o[3];
                near = near && o[2] <= 0;
                crosses = crosses || o[2] <= 0;
                // Keeps the divisor positive for corners at or behind the eye, where w is zero or
                // negative.
                const float d = o[3] > 0.0001f ? o[3] : 0.0001f;
                lo_x = std::min(lo_x, o[0] / d), hi_x = std::max(hi_x, o[0] / d);
                lo_y = std::min(lo_y, o[1] / d), hi_y = std::max(hi_y, o[1] / d);
            }
            // With a corner at or behind the near plane the divided coordinates mean nothing, so
            // the rectangle becomes the full screen and the size test can't reject the box.
            if (crosses) lo_x = lo_y = -1, hi_x = hi_y = 1;
            rects[i] = lo_x, rects[n + i] = lo_y, rects[2 * n + i] = hi_x, rects[3 * n + i] = hi_y;
            // Maps -1..1 to 0..1 and clamps, so only the on-screen part counts towards the size.
            // An x range of 0.5 to 0.501 becomes 0.75 to 0.7505, a width of 0.0005, and the object
            // is dropped although it is inside the frustum. The stored rectangle stays unclamped.
            auto s = [](float v) { return std::min(std::max(v * 0.5f + 0.5f, 0.0f), 1.0f); };
            const bool culled = left || right || bottom || top || far || near;
            mask[i] = !culled && s(hi_x) - s(lo_x) >= 0.001f && s(hi_y) - s(lo_y) >= 0.001f ? 0xFFFFFFFF : 0;
        }
        benchmark::DoNotOptimize(mask.data());
    }
}

} // namespace

// Timed by the wall clock, since part of the work happens on pool threads; the scalar loops use it
// too, so the figures compare.
BENCHMARK(sphere_ours)->Name("sphere_100k/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(sphere_scalar)->Name("sphere_100k/scalar_loop")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(obb_ours)->Name("obb_100k/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(obb_scalar)->Name("obb_100k/scalar_loop")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    memory_globals::init();
    thread_manager = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    const u32 processors = std::thread::hardware_concurrency();
    pool = new ThreadPool(processors > 8 ? 7 : (processors > 1 ? processors - 1 : 1), *thread_manager);
    // Needs the memory globals for the store, and has to run before the benchmarks, which read the
    // store and camera through the global pointers.
    build();
    const int result = bench_ratio::main(argc, argv);
    delete view_camera;
    delete store;
    delete pool;
    memory_globals::destroy_thread_arena();
    delete thread_manager;
    memory_globals::shutdown();
    return result;
}
