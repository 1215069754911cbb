// Recording 10,000 draws (one pass, a constant colour each, one-pixel triangles into a 64 x 64
// target) on vkd3d: through the parallel dispatcher, sorted on a job and recorded in ten ranges by
// jobs on four workers, against the same entries sorted and recorded as one range on the calling
// thread. Both submit; the GPU's work and the frame's end are outside the timing. After the timing
// each side draws one more frame into the cleared target, run to its end, and its pixels are
// checked.

#include "bench_ratio.h"
#include "d3d12_bench_device.h"
#include "d3d12_draw_scene.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_command_list_set.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/device/radix_sort_commands.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 WORKERS = 4;
using d3d12_draw_scene::DRAWS;

// The draw scene and the workers that record it.
struct Scene : d3d12_draw_scene::Scene {
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<JobManager> jobs;
    Scene() {
        pool = std::make_unique<ThreadPool>(WORKERS, *thread_globals::thread_manager);
        jobs = std::make_unique<JobManager>(*pool);
    }
};

// Made on first use and gone before the device closes (its arrays use the memory globals).
Scene *made = nullptr;
Scene &scene() {
    if (!made) made = new Scene;
    return *made;
}

void dispatch_ours(benchmark::State &state) {
    Scene &s = scene();
    D3D12RenderDevice &d = *bench_device();
    d.dispatcher->jobs = s.jobs.get();
    RenderContext *contexts[1] = {s.context.get()};
    for (auto _ : state) {
        d.dispatch_render_contexts(1, contexts);
        state.PauseTiming();
        d3d12_draw_scene::end_frame();
        state.ResumeTiming();
    }
    if (!d3d12_draw_scene::draws_land(s, [&] { d.dispatch_render_contexts(1, contexts); }))
        state.SkipWithError("the dispatched draws did not leave their colours");
    d.dispatcher->jobs = nullptr;
}

void dispatch_one_range(benchmark::State &state) {
    Scene &s = scene();
    d3d12_draw_scene::OneRange one_range(memory_globals::default_allocator(), *bench_device());
    for (auto _ : state) {
        one_range.record_and_submit(*s.context);
        state.PauseTiming();
        d3d12_draw_scene::end_frame();
        state.ResumeTiming();
    }
    if (!d3d12_draw_scene::draws_land(s, [&] { one_range.record_and_submit(*s.context); }))
        state.SkipWithError("the draws recorded as one range did not leave their colours");
}

} // namespace

BENCHMARK(dispatch_ours)->Name("dispatch_10k_draws/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dispatch_one_range)
    ->Name("dispatch_10k_draws/one_range")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    return run_device_benchmarks(argc, argv, true, [] {
        delete made;
        made = nullptr;
    });
}
