// Applying a world's buffer: 8 update streams of 2000 scene-graph records each (16 nodes a graph),
// once through the render world's "update_state_job" on the job pool (up to seven workers and the
// caller), once by one loop applying the same streams in order on one thread.

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "bench_ratio.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_arena.h"
#include "foundation/thread/thread_manager.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

// Measures applying recorded transform updates to the render objects of one render world. A single
// Scene, built before timing starts, registers a render object per scene graph through a first
// buffer, then fills the streams of a second one, which both benchmarks use. One benchmark hands
// that whole buffer to the world's apply(), the other passes its streams one by one to
// apply_stream(). The Scene needs the job manager and the render class ids, so main() sets those
// up first.
constexpr u32 STREAMS = 8, RECORDS = 2000, NODES = 16;

struct Scene {
    Scene(JobManager &jobs)
        : world(memory_globals::default_allocator(), nullptr, &jobs, nullptr),
          proxy(memory_globals::default_allocator(), nullptr, true) {
        proxy.rendering_enabled = 1;
        world.proxy = &proxy;
        proxy.current = world.acquire_buffer(0);
        for (u32 g = 0; g < STREAMS * RECORDS; ++g) {
            graphs.push_back(std::make_unique<SceneGraph>(memory_globals::default_allocator(), NODES));
            RenderObjectReference ref;
            proxy.register_object(ref, RenderSceneGraph::class_id, make_graph, graphs.back().get());
            graphs.back()->render_id = ref.id;
        }
        // The registrations are applied once, untimed, so that the world has its objects before
        // any update addresses them and the measured buffer carries transforms alone.
        world.apply(*proxy.current, nullptr, nullptr);
        world.release_buffer(proxy.current);
        buffer = world.acquire_buffer(1);
        for (u32 s = 0; s < STREAMS; ++s)
            for (u32 r = 0; r < RECORDS; ++r) {
                // Each stream has its own run of graphs: stream 3, record 5 is graph 3 * 2000 + 5
                // = 6005. No graph is in two streams, so streams applied at the same time update
                // different objects.
                SceneGraph &g = *graphs[s * RECORDS + r];
                SceneGraphTransformEntry *e =
                    RenderSceneGraph::write_transforms(buffer->update_stream(s), g, NODES);
                for (u32 n = 0; n < NODES; ++n) {
                    e[n].world = {
                        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(n), float(r), float(s), 1}}};
                    e[n].node = n;
                }
            }
    }
    ~Scene() { world.shutdown_render_thread(nullptr); }
    // The factory given to register_object(): `source` is the SceneGraph pointer passed there, and
    // the buffer's owner supplies the render allocator.
    static void *make_graph(void *source, StateReflectionBuffer &b) {
        RenderWorldServices &w = *static_cast<RenderWorldServices *>(b.owner);
        return make_new<RenderSceneGraph>(w.render_allocator(), w.render_allocator(),
                                          *static_cast<SceneGraph *>(source));
    }

    RenderWorld world;
    RenderWorldProxy proxy;
    std::vector<std::unique_ptr<SceneGraph>> graphs;
    StateReflectionBuffer *buffer;
};

ThreadManager *threads;
ThreadPool *pool;
JobManager *jobs;
Scene *scene;

void apply_ours(benchmark::State &state) {
    for (auto _ : state) {
        // Applying reads a stream to its end; the same records serve every iteration.
        for (u32 s = 0; s < STREAMS; ++s)
            scene->buffer->update_streams[s]->read_position = 0;
        scene->world.apply(*scene->buffer, nullptr, nullptr);
        scene->world.changed_scene_graphs.clear();
    }
    state.SetItemsProcessed(state.iterations() * STREAMS * RECORDS);
}

void apply_one_loop(benchmark::State &state) {
    Array<u32> changed(memory_globals::default_allocator());
    // Room for 8 * 2000 = 16000 entries is taken here to keep array growth out of the timed loop.
    changed.reserve(STREAMS * RECORDS);
    for (auto _ : state) {
        for (u32 s = 0; s < STREAMS; ++s)
            scene->world.apply_stream(*scene->buffer->update_streams[s], nullptr, nullptr, changed);
        changed.clear();
    }
    state.SetItemsProcessed(state.iterations() * STREAMS * RECORDS);
}

} // namespace

BENCHMARK(apply_ours)->Name("apply_8x2000/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(apply_one_loop)->Name("apply_8x2000/one_loop")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv) {
    memory_globals::init();
    threads = new ThreadManager(memory_globals::default_allocator(), "main");
    memory_globals::create_thread_arena();
    for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
        render_object_classes::ids[c] = c;
    RenderSceneGraph::class_id = render_object_classes::ids[RENDER_CLASS_RENDER_SCENE_GRAPH];
    const u32 processors = std::thread::hardware_concurrency();
    // Leaves a processor for the calling thread: 4 processors give 3 workers, 8 or more give 7.
    // With 1, or 0 when the count is unknown, there is still one worker.
    pool = new ThreadPool(processors > 8 ? 7 : (processors > 1 ? processors - 1 : 1), *threads);
    jobs = new JobManager(*pool);
    scene = new Scene(*jobs);
    const int result = bench_ratio::main(argc, argv);
    // Teardown reverses construction: the world was given the job manager, which was built on the
    // pool, and the pool on the thread manager.
    delete scene;
    delete jobs;
    delete pool;
    memory_globals::destroy_thread_arena();
    delete threads;
    memory_globals::shutdown();
    return result;
}
