// Executing 10,000 sorted draws (one pass, a constant colour each, one-pixel triangles into a
// 64 x 64 target) on the Direct3D 11 device's main render context, against the same entries
// recorded as one range by the Direct3D 12 device's recording state on one thread. Both sort and
// submit; the GPU's work is outside the timing. CPU time (run with --ratio_time=cpu).

#include "bench_ratio.h"
#include "d3d11_draw_scene.h"
#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d12_bench_device.h"
#include "d3d12_draw_scene.h"
#include "engine/renderer/device/radix_sort_commands.h"
#include "foundation/memory/temp_allocator.h"

#include <benchmark/benchmark.h>

using namespace tarrowen;

namespace {

using d3d11_draw_scene::D3D11Scene;

// Made on first use and gone before the devices close.
D3D11Scene *d3d11_made = nullptr;
d3d12_draw_scene::Scene *d3d12_made = nullptr;

void execute_ours(benchmark::State &state) {
    if (!d3d11_made) d3d11_made = new D3D11Scene;
    D3D11Scene &s = *d3d11_made;
    for (auto _ : state) {
        TempAllocator temp;
        Array<CommandEntry> sorted(temp);
        for (const CommandEntry &e : s.context->entries)
            sorted.push_back(e);
        radix_sort_commands(sorted, &temp);
        s.device->render_context->execute(sorted.size(), sorted.data());
        s.device->immediate->Flush();
        state.PauseTiming();
        s.finish_gpu_work();
        state.ResumeTiming();
    }
}

void record_one_range(benchmark::State &state) {
    if (!d3d12_made) d3d12_made = new d3d12_draw_scene::Scene;
    d3d12_draw_scene::OneRange one_range(memory_globals::default_allocator(), *bench_device());
    for (auto _ : state) {
        one_range.record_and_submit(*d3d12_made->context);
        state.PauseTiming();
        d3d12_draw_scene::end_frame();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(execute_ours)->Name("execute_10k_draws/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(record_one_range)->Name("execute_10k_draws/d3d12_one_range")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    return run_device_benchmarks(argc, argv, true, [] {
        delete d3d11_made;
        d3d11_made = nullptr;
        delete d3d12_made;
        d3d12_made = nullptr;
    });
}
