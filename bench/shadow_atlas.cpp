// One frame's atlas layout for 600 light faces (100 omni lights): keying by screen coverage, the
// descending key sort, the halving budget and the split-tree placement. Beside it the same rule
// written plainly: a standard sort, and tree nodes allocated one by one.
//
// Then a whole frame of 64 still omni lights among static casters on a recording device: the
// cached atlas modifier, which keeps each face's map while nothing moves, against the atlased
// modifier, which culls and draws every face's casters every frame.

#include "application/rendering/callback_object.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/resource_generator.h"
#include "application/rendering/resource_generator/shadow_mapping/atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/cached_atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "bench_ratio.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "recording_device.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::resource_generator;

namespace {

// Measures shadow atlas work at two scales. The layout pair, `atlas_ours` and `atlas_plain`, takes
// the same random coverages from `input()`, gives each face a key and a resolution, sorts, shrinks
// resolutions until the total area fits the atlas, and inserts squares into a split tree until one
// finds no place. The frame pair shares one `Scene`, whose `frame` runs either shadow modifier
// against a recording device. `input()` also starts the memory globals, so both pairs must reach
// it before they allocate, and the `Scene` constructor calls it for that reason.
enum : u32 { LIGHTS = 100, FACES = 6 * LIGHTS, ATLAS = 4096, MIN_RES = 64, MAX_RES = 1024 };

struct Input {
    Input() {
        memory_globals::init();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        // The product of two uniform numbers leans towards small coverage: its mean is 0.25, and
        // about 70% of the faces fall at or below 0.33, the lowest of the plain form's three
        // levels.
        for (u32 i = 0; i < FACES; ++i)
            coverage.push_back(d(rng) * d(rng));
    }
    std::vector<float> coverage; // six faces a light, the lights in their visible list's order
};
const Input &input() {
    // Built on first use, and the memory globals start with it. Later calls return the same
    // coverages, so both layouts work on equal data.
    static const Input in;
    return in;
}

void atlas_ours(benchmark::State &state) {
    const Input &in = input();
    for (auto _ : state) {
        // Declared before the arrays and the tree, which allocate from it, so that it is destroyed
        // after them at the end of each iteration.
        TempAllocator temp;
        Array<PackingKey> keys(temp);
        Array<u32> resolution(temp);
        keys.reserve(FACES);
        // Resized, not just reserved, because the loop writes it by face index. Keys are sorted
        // later, so each one carries its face number to find its resolution again.
        resolution.resize(FACES);
        u64 area = 0;
        for (u32 i = 0; i < FACES; ++i) {
            const u32 level = coverage_level(in.coverage[i]);
            resolution[i] = level_resolution(level, MIN_RES, MAX_RES);
            area += u64(resolution[i]) * resolution[i];
            // Six consecutive faces share a light number: faces 6 to 11 belong to light 1.
            keys.push_back({packing_key(level, i / 6), i});
        }
        sort_packing_keys(keys.data(), keys.size());
        fit_packing_budget(keys.data(), keys.size(), resolution.data(), MIN_RES, area, u64(ATLAS) * ATLAS);
        PackingTree tree(temp);
        u32 placed = 0;
        for (const PackingKey &k : keys) {
            // The tree works in fractions of the atlas side, so 256 texels become 0.0625.
            const float side = float(resolution[k.request]) / float(ATLAS);
            PackingNode *leaf = insert_packing_node(tree.root, side, side, tree);
            // Placement stops at the first face without room, so `placed` counts an unbroken run
            // from the front of the sorted keys.
            if (!leaf) break;
            // The insert only finds the leaf. Marking it taken is left to the caller, and without
            // that the next face of the same size could be given the same square.
            leaf->full = 1;
            ++placed;
        }
        benchmark::DoNotOptimize(placed);
    }
}

// The plain form.
struct PlainNode {
    // The children are set together: both null in a leaf, both valid after a split. They don't own
    // anything, and `made` in `atlas_plain` keeps the nodes to delete.
    PlainNode *first = nullptr, *second = nullptr;
    float x = 0, y = 0, width = 0, height = 0;
    bool full = false;
};

// Returns a free leaf of exactly w by h, splitting a larger one if needed, or null if none is
// found. Nodes it allocates are appended to `made`, which the caller frees.
PlainNode *plain_insert(PlainNode *node, float w, float h, std::vector<PlainNode *> &made) {
    if (node->first) {
        if (!node->first->full)
            if (PlainNode *r = plain_insert(node->first, w, h, made)) return r;
        if (!node->second->full)
            if (PlainNode *r = plain_insert(node->second, w, h, made)) return r;
        // Neither child could take the request, so the node is closed, and later searches pass it
        // by without descending.
        node->full = true;
        return nullptr;
    }
    // Splits until the first piece fits exactly, which takes at most one cut per axis. For a 0.25
    // square in the unit root, the first cut gives a strip 1 wide and 0.25 high, the second a 0.25
    // square.
    for (;;) {
        if (!(node->width >= w) || !(node->height >= h) || node->full) return nullptr;
        // Exact float comparison works here because the sides are power-of-two fractions, and the
        // sums and differences of such fractions in the unit square are exact.
        if (node->width == w && node->height == h) return node;
        PlainNode *a = new PlainNode, *b = new PlainNode;
        made.push_back(a);
        made.push_back(b);
        // Cuts along the axis with more space left over, which leaves the larger remainder in one
        // piece. A tie cuts the height.
        if (node->width - w > node->height - h) {
            *a = {nullptr, nullptr, node->x, node->y, w, node->height, false};
            *b = {nullptr, nullptr, node->x + w, node->y, node->width - w, node->height, false};
        } else {
            *a = {nullptr, nullptr, node->x, node->y, node->width, h, false};
            *b = {nullptr, nullptr, node->x, node->y + h, node->width, node->height - h, false};
        }
        node->first = a;
        node->second = b;
        // Continues in the first piece, which is at least w by h and still empty, so no recursion
        // is needed.
        node = a;
    }
}

void atlas_plain(benchmark::State &state) {
    const Input &in = input();
    for (auto _ : state) {
        std::vector<std::pair<u64, u32>> keys;
        std::vector<u32> resolution(FACES);
        u64 area = 0;
        for (u32 i = 0; i < FACES; ++i) {
            const float c = in.coverage[i];
            // A coverage of 0.5 gives level 1 and so 1024 >> 1 = 512 texels. The three levels
            // start at 1024, 512 and 256.
            const u32 level = c > 0.66f ? 0 : (c > 0.33f ? 1 : 2);
            resolution[i] = std::max<u32>(MIN_RES, MAX_RES >> level);
            area += u64(resolution[i]) * resolution[i];
            // Lights by their place in the list, as the atlas keys them.
            keys.push_back({(u64(3 - level) << 62) | (i / 6), i});
        }
        // The top two bits hold 3 - level, so the largest faces come first, and within a level the
        // higher light numbers do. Faces of one light at the same level have equal keys, and
        // std::sort leaves their order open.
        std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        const u64 budget = u64(ATLAS) * ATLAS;
        // The budget always applies with these constants: even 600 faces at 256 texels need
        // 39,321,600 texels, and the atlas has 16,777,216.
        while (area > budget) {
            bool changed = false;
            // Halves from the back, so the faces with the lowest keys shrink first. Testing before
            // the decrement lets the unsigned index stop at zero without wrapping.
            for (size_t i = keys.size(); i-- > 0;) {
                u32 &r = resolution[keys[i].second];
                const u64 old = r;
                if (r > MIN_RES) {
                    r = std::max<u32>(MIN_RES, r >> 1);
                    changed = true;
                }
                // Keeps the total current without summing again: a face going from 512 to 256
                // takes 196,608 off. The old square is part of the total, so the subtraction can't
                // wrap.
                area = area - old * old + u64(r) * r;
                // Stops in the middle of a pass once the total fits, so the faces nearer the front
                // keep their size.
                if (area <= budget) break;
            }
            // Ends the loop when every face is already at the minimum and nothing can shrink
            // further.
            if (!changed) break;
        }
        PlainNode root;
        root.width = root.height = 1;
        std::vector<PlainNode *> made;
        u32 placed = 0;
        for (const auto &k : keys) {
            const float side = float(resolution[k.second]) / float(ATLAS);
            PlainNode *leaf = plain_insert(&root, side, side, made);
            if (!leaf) break;
            leaf->full = true;
            ++placed;
        }
        // The root is on the stack and is not in `made`. The nodes are freed inside the timed
        // loop, so their release is part of the plain form's cost.
        for (PlainNode *n : made)
            delete n;
        benchmark::DoNotOptimize(placed);
    }
}

// ---- A frame of still lights ----

void no_draw(void *, const CallbackJobContext &) {}

enum : u32 { STILL_LIGHTS = 64, CASTERS_PER_LIGHT = 4 };

struct Scene {
    Scene() {
        input(); // the memory globals
        render_globals::init(memory_globals::default_allocator());
        Allocator &a = memory_globals::default_allocator();
        threads = std::make_unique<ThreadManager>(a, "main");
        memory_globals::create_thread_arena();
        const u32 processors = std::thread::hardware_concurrency();
        // Three workers on machines with more than four processors, otherwise one. That also
        // covers hardware_concurrency returning 0 when it can't tell.
        pool = std::make_unique<ThreadPool>(processors > 4 ? 3 : 1, *threads);
        jobs = std::make_unique<JobManager>(*pool);
        device = std::make_unique<bench_device::RecordingDevice>(a);
        world = std::make_unique<RenderWorld>(a, nullptr, nullptr, nullptr);
        resources = std::make_unique<RenderResourceSet>(a);
        view = std::make_unique<RenderCamera>(CameraProjection{0.1f, 500.0f, 1.0f, 0, 0, 0, 0,
                                                               CameraProjection::PERSPECTIVE,
                                                               CameraProjection::FROM_FOV},
                                              camera::identity());
        RenderCamera::update_frustum(*view, 1280, 720, 1);
        for (const char *name : {"atlas", "cached"}) {
            // A deque keeps its elements in place as it grows at the end, so the resource pointer
            // handed out below stays valid when the second target is added.
            RenderTargetDescription &d = targets.emplace_back();
            init_render_target_description(d, RenderResource::RENDER_TARGET);
            d.width = d.height = 4096;
            d.mip_levels = 1;
            d.resource.handle = device->handle_allocator->allocate(RenderResource::RENDER_TARGET);
            device->register_render_target(d);
            resources->set(IdString32(name), &d.resource);
        }
        // An 8 x 8 grid of omni lights 20 apart ahead of the view, each with four casters around it.
        for (u32 i = 0; i < STILL_LIGHTS; ++i) {
            // x runs from -70 to 70 and y from 40 to 180: light 9 is in column 1 of row 1, at
            // (-50, 60).
            const float x = float(i % 8) * 20.0f - 70.0f, y = 40.0f + float(i / 8) * 20.0f;
            LightState state = {};
            state.type = LightState::OMNI;
            // The reach of 8 holds a light's own casters, whose farthest corner is about 5.7 away,
            // but not a neighbour's, which start 16 away. Each light therefore has exactly four
            // casters in range.
            state.falloff_end = 8;
            state.flags = LightState::CASTS_SHADOWS;
            Light main(nullptr, 0, state, 0);
            RenderLight *l = lights.emplace_back(std::make_unique<RenderLight>(main, 0)).get();
            l->world_pose = camera::identity();
            l->world_pose.m[3][0] = x;
            l->world_pose.m[3][1] = y;
            world->view_lights.visible.push_back(l);
            for (u32 c = 0; c < CASTERS_PER_LIGHT; ++c) {
                // The two bits of c choose the side on each axis: c = 1 is at +3 in x and -3 in y.
                const float cx = x + (c & 1 ? 3.0f : -3.0f), cy = y + (c & 2 ? 3.0f : -3.0f);
                RenderCallbackObject &twin = callbacks.emplace_back();
                // The callback does nothing, so the time measured is the modifier's own work and
                // not that of drawing.
                twin.block.object_render = no_draw;
                CullableRecord r = {};
                r.world = camera::identity();
                r.local_min = r.world_min = {cx - 1, cy - 1, -1, 1};
                r.local_max = r.world_max = {cx + 1, cy + 1, 1, 1};
                // The handle is the index the object gets from the push_back below, so it has to
                // be read before that call.
                r.handle = world->objects.size();
                r.class_word = render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT] | (0x18u << 24);
                world->objects.push_back(&twin);
                // The same record goes into both sets, so all casters count as static and nothing
                // in the scene moves between frames.
                world->shadow_casters.push_record(r);
                world->static_shadow_casters.push_record(r);
            }
        }
        world->view_lights.first_shadow_caster = 0;

        cached = std::make_unique<CachedAtlasedShadow>(a);
        cached->dynamic_atlas = IdString32("atlas").id();
        cached->cached_atlas = IdString32("cached").id();
        cached->min_resolution = 128;
        cached->max_resolution = 512;
        cached->cached_resolution = 128;
        // The arguments repeat the target's size and `cached_resolution`, and must change with
        // them. 4096 / 128 gives 32 tiles a side, 1024 in all, against 384 faces of the 64 lights.
        cached->cache.build_tile_grid(4096, 128);
        cached->mask_width = cached->mask_height = 32;
        describe_clear_mask(cached->clear_mask, cached->clear_mask_bytes, 32, 32);
        fullscreen_helper::setup(cached->clear_pass, a, nullptr, false, nullptr);
        cached->clear_shader_found = true; // an empty instance: the pass records its set-up only
        atlased = std::make_unique<AtlasedShadowMapping>(a);
        atlased->output = IdString32("atlas").id();
        // The same resolution limits as the cached modifier, so that the two draw comparable maps.
        atlased->min_resolution = 128;
        atlased->max_resolution = 512;
        atlased->clear = true;
    }
    // Runs one modifier for one frame with a freshly filled context. The modifier can reach
    // `contexts` through the generator context, and the release at the end covers whatever the
    // array holds by then, including `rc`, which is added last.
    template <typename Modifier> void frame(Modifier &m) {
        Array<RenderContext *> contexts(memory_globals::default_allocator());
        GeneratorContext context = {};
        context.device = device.get();
        context.job_manager = jobs.get();
        context.render_world = world.get();
        context.camera = context.shadow_camera = view.get();
        context.caster_view = view.get();
        context.resource_set = resources.get();
        context.render_contexts = &contexts;
        context.viewport[2] = context.viewport[3] = 1.0f;
        context.depth_range[1] = 1.0f;
        RenderContext *rc = device->allocate_render_context();
        m.render(*rc, u64(3) << 55, context);
        contexts.push_back(rc);
        device->release_render_contexts(contexts.data(), contexts.size());
    }

    std::unique_ptr<ThreadManager> threads;
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<JobManager> jobs;
    std::unique_ptr<bench_device::RecordingDevice> device;
    std::unique_ptr<RenderWorld> world;
    std::unique_ptr<RenderResourceSet> resources;
    std::unique_ptr<RenderCamera> view;
    std::deque<RenderTargetDescription> targets;
    std::vector<std::unique_ptr<RenderLight>> lights;
    std::deque<RenderCallbackObject> callbacks;
    std::unique_ptr<CachedAtlasedShadow> cached;
    std::unique_ptr<AtlasedShadowMapping> atlased;
};
// Left for the process's end: the pool's threads outlive main.
Scene &scene() {
    static Scene *s = new Scene;
    return *s;
}

void still_cached(benchmark::State &state) {
    Scene &s = scene();
    s.frame(*s.cached); // the first frame draws every cached map
    for (auto _ : state)
        s.frame(*s.cached);
    // Reports the number of maps next to the time, which shows how much the cache was holding.
    state.counters["maps"] = double(s.cached->map_count());
}

void still_atlased(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state)
        s.frame(*s.atlased);
}

} // namespace

int main(int argc, char **argv) {
    // The memory globals are not started here: the first benchmark to run does it through
    // `input()`.
    benchmark::RegisterBenchmark("atlas_600_faces/ours", atlas_ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("atlas_600_faces/plain", atlas_plain)->Unit(benchmark::kMicrosecond);
    // Wall-clock time, because the default CPU time covers the main thread and would miss work
    // done on the pool.
    benchmark::RegisterBenchmark("still_64_omni_lights/ours", still_cached)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("still_64_omni_lights/atlased", still_atlased)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    return bench_ratio::main(argc, argv);
}
