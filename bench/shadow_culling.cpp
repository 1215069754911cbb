// The caster culling of four cascade slices over 20k casters: our pipeline (sphere and box culling
// jobs on the pool, then the coverage pass that drops what a finer slice holds whole) beside a
// plain single-thread loop that tests each caster's sphere and box against each slice with the
// same coverage rule.

#include "application/rendering/resource_generator/shadow_mapping/cascade_casters.h"
#include "bench_ratio.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::resource_generator;

namespace {

// Compares two ways of choosing the shadow casters for each cascade slice, over one set of casters
// and cameras that `build` makes before the benchmarks run. `pipeline_ours` hands them to
// `cull_cascade_casters` with the thread pool. `plain_loop` takes the slices in order, finest
// first, and keeps four bits per caster that record which slices already contain it entirely, so
// that coarser slices can skip it. The globals below are shared by both and owned by `main`, which
// creates them in dependency order and destroys them after the run.
constexpr u32 CASTERS = 20000, SLICES = 4;

ThreadManager *thread_manager;
ThreadPool *pool;
JobManager *job_manager;
CullableObjects *store;
RenderCamera *cameras[SLICES];
float min_size[SLICES][2];

// Light cameras looking straight down over squares of growing size around the origin.
void build() {
    store = new CullableObjects(memory_globals::default_allocator());
    std::mt19937 random(11);
    std::uniform_real_distribution<float> pos(-200, 200), size(0.5f, 4.0f);
    for (u32 h = 0; h < CASTERS; ++h) {
        CullableRecord r = {};
        r.world = camera::identity();
        r.world.m[3][0] = pos(random);
        r.world.m[3][1] = pos(random);
        // Heights are squeezed to -20 to 20, so the casters form a flat layer under the cameras.
        r.world.m[3][2] = pos(random) * 0.1f;
        const float s = size(random);
        r.local_min = {-s, -s, -s, 1};
        r.local_max = {s, s, s, 1};
        // Handles run from 0 to CASTERS - 1 without gaps, which lets `plain_loop` use them as an
        // index into its coverage bits.
        r.handle = h;
        r.class_word = 2 | (0x18u << 24);
        store->add(r, 0xFFFFFFFF, 0);
    }
    // Half-widths in ascending order. The coverage rule relies on it, since a slice may only be
    // relieved of casters by the finer ones before it.
    const float extents[SLICES] = {20, 50, 110, 220};
    for (u32 s = 0; s < SLICES; ++s) {
        CameraProjection p = {};
        p.near_range = 0.1f;
        p.far_range = 600;
        p.left = p.bottom = -extents[s];
        p.right = p.top = extents[s];
        p.projection_type = CameraProjection::ORTHOGRAPHIC;
        // Puts the camera at a height of 300. Casters reach at most 24 above or below zero, so
        // they lie 276 to 324 away, well within the far range of 600.
        const Matrix4x4 pose = {{{0, -1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 0, 300, 1}}};
        cameras[s] = new RenderCamera(p, pose);
        RenderCamera::update_frustum(*cameras[s], 1, 1, 1);
        // A fraction of the view's width and height, about 0.0039. In the widest slice, 440 units
        // across, that is about 1.72 units, so a caster wholly in view is dropped there if its
        // half-size is below 0.86.
        min_size[s][0] = min_size[s][1] = 4.0f / 1024;
    }
}

void pipeline_ours(benchmark::State &state) {
    Allocator &a = memory_globals::default_allocator();
    Array<u8> storage(a);
    // The lists and the storage are kept across iterations, so creating them is not part of the
    // timing.
    std::vector<CullingList> lists(SLICES * CASCADE_LISTS);
    CascadeCulling in = {};
    in.sets[0] = store;
    in.cameras = cameras;
    in.min_size = min_size;
    in.slice_count = SLICES;
    in.object_count = CASTERS;
    for (auto _ : state) {
        cull_cascade_casters(in, storage, lists.data(), a, *pool);
        benchmark::DoNotOptimize(lists[0].count);
    }
}

// The sphere against the planes, then the box's projected rectangle against the minimum size.
void plain_loop(benchmark::State &state) {
    // Two casters share a byte, four bits each, one bit per slice. The count is rounded up so that
    // an odd last caster has room.
    std::vector<u8> coverage((CASTERS + 1) / 2);
    std::vector<u32> visible[SLICES];
    const float *sx = store->column(CullableObjects::SPHERE_X),
                *sy = store->column(CullableObjects::SPHERE_X + 1),
                *sz = store->column(CullableObjects::SPHERE_X + 2),
                *sr = store->column(CullableObjects::SPHERE_RADIUS);
    const u32 *slots = store->words(CullableObjects::HANDLE);
    for (auto _ : state) {
        // Bits left over from the previous iteration would make the coarser slices skip casters
        // that must be judged afresh.
        std::fill(coverage.begin(), coverage.end(), 0);
        for (u32 s = 0; s < SLICES; ++s) {
            const RenderCamera &c = *cameras[s];
            visible[s].clear();
            for (u32 i = 0; i < store->count; ++i) {
                bool inside = true;
                // A sphere is rejected only when it lies entirely beyond some plane; one that
                // touches the plane is kept.
                for (const CameraPlane &p : c.planes)
                    inside = inside && p.a * sx[i] + p.b * sy[i] + p.c * sz[i] + sr[i] >= p.d;
                if (!inside) continue;
                const CullableRecord r = store->get_record(i);
                float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
                // The three bits of k choose the minimum or maximum on each axis, which visits all
                // eight corners of the box.
                for (u32 k = 0; k < 8; ++k) {
                    const Vector4 corner = {k & 1 ? r.local_max.x : r.local_min.x,
                                            k & 2 ? r.local_max.y : r.local_min.y,
                                            k & 4 ? r.local_max.z : r.local_min.z, 1};
                    const Vector4 v =
                        camera::transform(camera::transform(corner, r.world), c.view_projection);
                    // The floor keeps the divisor positive, so the division below can't hit zero.
                    const float w = fmaxf(v.w, 0.0001f);
                    for (u32 j = 0; j < 2; ++j) {
                        const float q = (j ? v.y : v.x) / w;
                        lo[j] = fminf(lo[j], q);
                        hi[j] = fmaxf(hi[j], q);
                    }
                }
                // Maps -1 to 1 onto 0 to 1 and clamps, so only the part inside the view counts
                // towards the size: a box from 0.5 to 3 measures 0.25.
                const auto clamp01 = [](float q) { return fminf(fmaxf(q * 0.5f + 0.5f, 0.0f), 1.0f); };
                if (clamp01(hi[0]) - clamp01(lo[0]) < min_size[s][0] ||
                    clamp01(hi[1]) - clamp01(lo[1]) < min_size[s][1])
                    continue;
                // Coverage goes by handle, not by position in the store. Handle 5 uses byte 2 and
                // its upper four bits.
                const u32 o = slots[i], shift = (o & 1) * 4;
                u8 &byte = coverage[o / 2];
                // The mask selects the bits of the finer slices: for slice 2 it is 3, bits 0 and
                // 1. A caster held whole by either is skipped.
                if (s > 0 && ((byte >> shift) & ((1u << s) - 1))) continue;
                // Only a rectangle strictly inside the view sets the bit. A caster that crosses
                // the edge of a fine slice stays available to the coarser ones, which have to draw
                // the rest of it.
                if (lo[0] > -1 && hi[0] < 1 && lo[1] > -1 && hi[1] < 1) byte = u8(byte | (1u << (s + shift)));
                visible[s].push_back(i);
            }
        }
        benchmark::DoNotOptimize(visible[0].data());
    }
}

} // namespace

// Registered before `main` starts, but run only inside `bench_ratio::main`, when `build` has
// filled the globals. Wall-clock time is used because the culling jobs run on the pool.
BENCHMARK(pipeline_ours)->Name("shadow_culling_4x20k/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plain_loop)->Name("shadow_culling_4x20k/plain_loop")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    memory_globals::init();
    thread_manager = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    const u32 processors = std::thread::hardware_concurrency();
    // Leaves a processor for the main thread where possible: 4 processors give 3 workers, more
    // than 8 give 7, and 1 or an unknown count gives 1.
    pool = new ThreadPool(processors > 8 ? 7 : (processors > 1 ? processors - 1 : 1), *thread_manager);
    job_manager = new JobManager(*pool);
    build();
    const int result = bench_ratio::main(argc, argv);
    // Teardown reverses the set-up: the job manager goes before the pool it uses, the pool before
    // the thread manager, and the memory globals last, since the store and the thread manager were
    // given their allocator.
    for (RenderCamera *c : cameras)
        delete c;
    delete store;
    delete job_manager;
    delete pool;
    memory_globals::destroy_thread_arena();
    delete thread_manager;
    memory_globals::shutdown();
    return result;
}
