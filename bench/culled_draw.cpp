// The draws of a view's 10k visible objects: the culled-draw kernel (gathering the draw list, then
// chunked jobs on the pool, each recording into its own context) beside a plain loop that gathers
// the same items and records them into one context on one thread. Each draw does the work of a
// simple mesh draw: the object's world-view-projection, its depth and one 136-byte command with an
// entry in the context.

#include "application/rendering/culled_draw.h"
#include "bench_ratio.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/device/render_device.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/math_helpers.h"
#include "recording_device.h"

#include <benchmark/benchmark.h>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

// Both benchmarks feed the same per-object draw function from the same scene, so what differs is
// how items are gathered and how recording is spread over threads and contexts. A draw item
// carries a slot, which indexes a table of object pointers, and a class, which goes into the sort
// key. main creates the pool, job manager and device and fills the scene before any benchmark
// runs; from then on the scene is only read, which lets jobs share it without locks. Contexts are
// recycled between iterations with the clock stopped.
constexpr u32 OBJECTS = 10000;

using BenchDevice = bench_device::RecordingDevice;

struct Twin {
    Matrix4x4 world;
    float radius;
};

ThreadManager *thread_manager;
ThreadPool *pool;
JobManager *job_manager;
BenchDevice *device;
CullableObjects *store;
std::vector<Twin> twins;
// Points into twins, so twins must not grow once these pointers are taken.
std::vector<void *> objects;
std::vector<u32> visible;
CullingList list;
Matrix4x4 view_projection;

// The recorded command's callback, empty because only the cost of recording matters here.
void noop(void *, void *, void *, void *) {}

void draw_one(const Matrix4x4 &vp, const DrawItem &item, RenderContext &context) {
    const Twin &t = *static_cast<const Twin *>(objects[item.slot]);
    const Matrix4x4 wvp = math::multiply(t.world, vp);
    // Row 3 of the product is the object's origin in clip space, so this is its z over w. The
    // small term keeps an origin with w of exactly 0 from dividing by zero.
    const float depth = wvp.m[3][2] / (wvp.m[3][3] + 0.0001f);
    u8 data[128];
    memcpy(data, &wvp, sizeof wvp);
    memcpy(data + 64, &t.world, sizeof t.world);
    u32 depth_bits;
    memcpy(&depth_bits, &depth, 4);
    // The key puts the class above bit 48, where only its low 16 bits survive the shift, and the
    // top 24 bits of the depth float at the bottom. Depth 1.0 is 0x3F800000 and becomes 0x3F8000.
    // Positive floats order like their bit patterns, so a larger positive depth never gets a
    // smaller key, though close depths can share one.
    context.callback((u64(item.klass) << 48) | (u64(depth_bits) >> 8), noop, data);
}

// Adapts draw_one to the signature the kernel calls. It may run on several threads at once, so it
// writes only to the context it is given.
void draw_item(const CulledDraw &view, const DrawItem &item, RenderContext &context, RenderResourceContext &,
               Array<u32> &) {
    draw_one(view.view_projection, item, context);
}

void build() {
    store = new CullableObjects(memory_globals::default_allocator());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> pos(-50, 50);
    // Sized in full up front, because the loop stores the address of each element.
    twins.resize(OBJECTS);
    for (u32 h = 0; h < OBJECTS; ++h) {
        Twin &t = twins[h];
        t.world = camera::identity();
        t.world.m[3][0] = pos(random);
        t.world.m[3][1] = pos(random);
        t.world.m[3][2] = pos(random);
        t.radius = 1.0f;
        objects.push_back(&t);
        CullableRecord r = {};
        r.world = t.world;
        r.local_min = {-1, -1, -1, 1};
        r.local_max = {1, 1, 1, 1};
        // The handle equals the index into objects; draw_one relies on this when it looks an item
        // up by slot.
        r.handle = h;
        r.class_word = 2 | (1u << 24);
        store->add(r, 0xFFFFFFFF, 0);
        visible.push_back(h);
    }
    list = {};
    // Taken after the loop, since visible may have moved its storage while growing. It holds 0 to
    // 9999 in order, so every object counts as visible.
    list.indices = visible.data();
    list.objects = store;
    list.count = OBJECTS;
    const CameraProjection p = {0.5f, 400, 1.2f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0};
    view_projection = camera::perspective_matrix(p, 16.0f / 9.0f);
}

// Gives back what one draw call left in the two arrays and empties them, so the next iteration
// neither sees nor releases the same pointers again.
void release(Array<RenderContext *> &contexts, Array<RenderResourceContext *> &resources) {
    device->release_render_contexts(contexts.data(), contexts.size());
    for (RenderResourceContext *r : resources)
        device->release_resource_context(r, true);
    contexts.clear();
    resources.clear();
}

void kernel_ours(benchmark::State &state) {
    Allocator &a = memory_globals::default_allocator();
    Array<RenderContext *> contexts(a);
    Array<RenderResourceContext *> resources(a);
    Array<DrawItem> items(a);
    CulledDraw view = {};
    view.job_manager = job_manager;
    view.device = device;
    view.view_projection = view_projection;
    view.objects = objects.data();
    view.draw_item = draw_item;
    // The kernel reports its contexts through these local arrays, which release() then reads.
    view.render_contexts = &contexts;
    view.resource_contexts = &resources;
    const CullingList *lists[1] = {&list};
    for (auto _ : state) {
        culled_draw::build_draw_list(items, lists, 1, nullptr, 0);
        culled_draw::draw(view, items.data(), items.size());
        benchmark::DoNotOptimize(contexts.data());
        state.PauseTiming();
        release(contexts, resources);
        state.ResumeTiming();
    }
}

// Reuses one context for the whole run and resets it off the clock, matching the untimed release
// in the kernel's benchmark. items keeps its capacity, so only the first iteration pays for
// growth.
void plain_loop(benchmark::State &state) {
    RenderContext *context = device->allocate_render_context();
    std::vector<DrawItem> items;
    for (auto _ : state) {
        items.clear();
        const u32 *slots = store->words(CullableObjects::HANDLE);
        const u32 *classes = store->words(CullableObjects::RENDER_CLASS);
        for (u32 i = 0; i < list.count; ++i)
            items.push_back({slots[list.indices[i]], classes[list.indices[i]]});
        for (const DrawItem &item : items)
            draw_one(view_projection, item, *context);
        benchmark::DoNotOptimize(context->stream.data);
        state.PauseTiming();
        context->reset();
        state.ResumeTiming();
    }
    device->release_render_context(context);
}

} // namespace

// Wall-clock time, because the main thread's CPU time would leave out what the workers do.
BENCHMARK(kernel_ours)->Name("culled_draw_10k/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(plain_loop)->Name("culled_draw_10k/plain_loop")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    memory_globals::init();
    thread_manager = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    const u32 processors = std::thread::hardware_concurrency();
    // Leaves one processor for the calling thread and stops at seven workers: 16 processors give
    // 7, 4 give 3, and 1, or 0 when the count is unknown, gives 1.
    pool = new ThreadPool(processors > 8 ? 7 : (processors > 1 ? processors - 1 : 1), *thread_manager);
    job_manager = new JobManager(*pool);
    device = new BenchDevice(memory_globals::default_allocator());
    build();
    const int result = bench_ratio::main(argc, argv);
    // Teardown mirrors the setup: the job manager goes before the pool it was built on, and the
    // allocator's globals go last.
    delete device;
    delete store;
    delete job_manager;
    delete pool;
    memory_globals::destroy_thread_arena();
    delete thread_manager;
    memory_globals::shutdown();
    return result;
}
