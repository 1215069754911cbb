// Dispatching 10,000 sorted draws (one pass, a constant colour each, one-pixel triangles into a
// 64 x 64 target) on the Direct3D 11 device with "use_deferred_contexts": twenty jobs on four
// workers record deferred contexts that the immediate context then executes; against the Direct3D
// 12 device's parallel range dispatch of the same entries on four workers, and against the Direct3D
// 11 device's serial dispatch. All sort and submit; the GPU's work is outside the timing.

#include "bench_ratio.h"
#include "d3d11_draw_scene.h"
#include "d3d12_bench_device.h"
#include "d3d12_draw_scene.h"
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/id_string.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace tarrowen;

namespace {

constexpr u32 WORKERS = 4;

struct Workers {
    std::unique_ptr<ThreadPool> pool = std::make_unique<ThreadPool>(WORKERS, *thread_globals::thread_manager);
    std::unique_ptr<JobManager> jobs = std::make_unique<JobManager>(*pool);
};

// Made on first use and gone before the devices close.
Workers *workers_made = nullptr;
d3d11_draw_scene::D3D11Scene *d3d11_made = nullptr;
d3d12_draw_scene::Scene *d3d12_made = nullptr;

Workers &workers() {
    if (!workers_made) workers_made = new Workers;
    return *workers_made;
}

d3d11_draw_scene::D3D11Scene &d3d11_scene() {
    if (!d3d11_made) {
        render_globals::init(memory_globals::default_allocator());
        d3d11_made = new d3d11_draw_scene::D3D11Scene(workers().jobs.get());
    }
    return *d3d11_made;
}

void use_deferred(bool on) {
    render_settings &s = render_globals::settings();
    s.clear();
    render_settings::Entry e = {};
    e.name = IdString32("use_deferred_contexts").id();
    e.value.kind = render_settings::BOOL;
    e.value.b = on;
    s.entries.push_back(e);
}

void dispatch_d3d11(benchmark::State &state, bool deferred) {
    d3d11_draw_scene::D3D11Scene &s = d3d11_scene();
    use_deferred(deferred);
    RenderContext *contexts[1] = {s.context.get()};
    for (auto _ : state) {
        s.device->dispatch_render_contexts(1, contexts);
        s.device->immediate->Flush();
        state.PauseTiming();
        s.finish_gpu_work();
        state.ResumeTiming();
    }
}

void dispatch_deferred(benchmark::State &state) {
    dispatch_d3d11(state, true);
}
void dispatch_serial(benchmark::State &state) {
    dispatch_d3d11(state, false);
}

void dispatch_d3d12_ranges(benchmark::State &state) {
    if (!d3d12_made) d3d12_made = new d3d12_draw_scene::Scene;
    D3D12RenderDevice &d = *bench_device();
    d.dispatcher->jobs = workers().jobs.get();
    RenderContext *contexts[1] = {d3d12_made->context.get()};
    for (auto _ : state) {
        d.dispatch_render_contexts(1, contexts);
        state.PauseTiming();
        d3d12_draw_scene::end_frame();
        state.ResumeTiming();
    }
    d.dispatcher->jobs = nullptr;
}

} // namespace

BENCHMARK(dispatch_deferred)->Name("dispatch_10k_draws/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dispatch_d3d12_ranges)
    ->Name("dispatch_10k_draws/d3d12_ranges")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(dispatch_serial)
    ->Name("dispatch_10k_draws/d3d11_serial")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    return run_device_benchmarks(argc, argv, true, [] {
        delete d3d11_made;
        d3d11_made = nullptr;
        if (render_globals::initialized()) render_globals::shutdown();
        delete d3d12_made;
        d3d12_made = nullptr;
        delete workers_made;
        workers_made = nullptr;
    });
}
