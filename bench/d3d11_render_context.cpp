// Executing 10,000 sorted draws (one pass, a constant colour each, one-pixel triangles into a
// 64 x 64 target) on the Direct3D 11 device's main render context, against the same entries
// recorded as one range by the Direct3D 12 device's recording state on one thread. Both sort and
// submit; the GPU's work is outside the timing. CPU time (run with --ratio_time=cpu).

#include "../tests/d3d11_render_device/d3d11_shader_programs.h"
#include "bench_ratio.h"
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

using d3d12_draw_scene::SIZE;

std::vector<u8> bytecode(const char *source) {
    Array<u8> out(memory_globals::default_allocator());
    char error[160];
    dxbc::assemble(source, out, error, sizeof error);
    return std::vector<u8>(out.begin(), out.end());
}

// The same pass, geometry, target and records on an opened Direct3D 11 device.
struct D3D11Scene {
    D3DRenderDevice *device = nullptr;
    test::TestPasses passes;
    test::TestShaderObject shader{(10u << 26) | 9200, passes};
    VertexDescription declaration = {};
    VertexBufferDescription vertices = {};
    RenderTargetDescription target = {};
    std::vector<float> positions;
    std::unique_ptr<RenderContext> context;

    D3D11Scene() {
        Allocator &a = memory_globals::default_allocator();
        device = new D3DRenderDevice(a, nullptr, nullptr);
        RenderDeviceParams params(a);
        if (!device->open(&params)) return;
        D3DResourceManager &m = *device->resources;
        ShaderPassProgram &p = passes.add_pass();
        test::TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, bytecode(d3d12_draw_scene::VS));
        test::TestPasses::add_program(p, ShaderPassProgram::STAGE_PIXEL, 0, bytecode(d3d12_draw_scene::PS))
            .constant_buffers.push_back({{0xc0, 0, 16, 0, 0}});
        p.states.push_back({1, 0, D3D11_CULL_NONE, 0});
        shader.object.description.contexts.push_back(d3d12_draw_scene::VARIABLES[0]);
        m.alloc(shader.object.resource, nullptr);

        declaration.resource = {RenderResource::VERTEX_DESCRIPTION, (9u << 26) | 9201};
        declaration.element_count = 1;
        declaration.elements[0] = {0, 2, 0, 0, 0, {}};
        m.alloc(declaration.resource, nullptr);
        positions = d3d12_draw_scene::one_pixel_triangles();
        vertices.resource = {RenderResource::VERTEX_BUFFER, (5u << 26) | 9202};
        vertices.vertex_count = u32(positions.size() / 3);
        vertices.stride = 12;
        m.alloc(vertices.resource, positions.data());
        target.resource = {RenderResource::RENDER_TARGET, (1u << 26) | 9203};
        target.width = target.height = SIZE;
        target.mip_levels = target.layers = target.sample_count = 1;
        target.swap_chain = target.usage = target.cpu_access = target.bind_flags = 0xFFFFFFFF;
        device->alloc(&target.resource);

        context = std::make_unique<RenderContext>(a, nullptr);
        d3d12_draw_scene::write_draws(*context, target.resource.handle, shader.object.resource.handle,
                                      vertices.resource.handle, declaration.resource.handle);
    }
    ~D3D11Scene() {
        if (device->resources) {
            device->dealloc(&target.resource);
            device->resources->dealloc(vertices.resource);
            device->resources->dealloc(declaration.resource);
            device->resources->dealloc(shader.object.resource);
        }
        delete device;
    }
};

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
        s.device->wait_for_gpu_idle();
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
