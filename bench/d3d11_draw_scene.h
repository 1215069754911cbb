#pragma once

// The draw scene of bench/d3d12_draw_scene.h on an opened Direct3D 11 device: the same pass,
// geometry, target and 10,000 draw records.
#include "../tests/d3d11_render_device/d3d11_shader_programs.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d12_draw_scene.h"

#include <memory>
#include <vector>

namespace tarrowen::d3d11_draw_scene {

inline std::vector<u8> bytecode(const char *source) {
    Array<u8> out(memory_globals::default_allocator());
    char error[160];
    dxbc::assemble(source, out, error, sizeof error);
    return std::vector<u8>(out.begin(), out.end());
}

// The same pass, geometry, target and records on an opened Direct3D 11 device, whose job manager
// is `jobs` (none: serial only).
struct D3D11Scene {
    D3DRenderDevice *device = nullptr;
    test::TestPasses passes;
    test::TestShaderObject shader{(10u << 26) | 9200, passes};
    VertexDescription declaration = {};
    VertexBufferDescription vertices = {};
    RenderTargetDescription target = {};
    std::vector<float> positions;
    std::unique_ptr<RenderContext> context;

    explicit D3D11Scene(void *jobs = nullptr) {
        Allocator &a = memory_globals::default_allocator();
        device = new D3DRenderDevice(a, jobs, nullptr);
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
        target.width = target.height = d3d12_draw_scene::SIZE;
        target.mip_levels = target.layers = target.sample_count = 1;
        target.swap_chain = target.usage = target.cpu_access = target.bind_flags = 0xFFFFFFFF;
        device->alloc(&target.resource);

        context = std::make_unique<RenderContext>(a, nullptr);
        d3d12_draw_scene::write_draws(*context, target.resource.handle, shader.object.resource.handle,
                                      vertices.resource.handle, declaration.resource.handle);
    }
    // The frame's end: the GPU done with everything submitted. The device's own
    // wait_for_gpu_idle only resets the state and flushes (it does not block), so a frame timed
    // after it would wait, inside its draws' descriptor reservations, for the GPU to finish the
    // frames before it.
    void finish_gpu_work() {
        device->wait_for_gpu_idle();
        ID3D11Query *fence = nullptr;
        device->create_fence(&fence);
        device->wait_for_fence(fence);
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

} // namespace tarrowen::d3d11_draw_scene
