#pragma once

// One draw as the device records a range: the pass bound with its variable block, the target
// cleared, the vertices drawn as a triangle list; run after the list that brings the states the
// recording needs, then the GPU is waited for.

#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_resource_binder.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"

#include <cstring>
#include <gtest/gtest.h>

namespace tarrowen::test {

struct SingleDraw {
    const D3D12ShaderPass *pass;
    const ShaderResourceContext *variables;
    const u8 *block;
    u32 target;      // render target handle
    u32 declaration; // vertex description handle
    u32 pipeline_key;
    ID3D12Resource *vertices;
    u32 bytes, stride;
};

// Three float3 positions of one triangle that covers the whole target, in an upload buffer the
// caller releases.
inline ID3D12Resource *screen_triangle(ID3D12Resource *(*make_buffer)(D3D12_HEAP_TYPE, u64,
                                                                      D3D12_RESOURCE_STATES)) {
    const float triangle[3][3] = {{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}};
    ID3D12Resource *vertices =
        make_buffer(D3D12_HEAP_TYPE_UPLOAD, sizeof triangle, D3D12_RESOURCE_STATE_GENERIC_READ);
    void *mapped = nullptr;
    EXPECT_EQ(vertices->Map(0, nullptr, &mapped), S_OK);
    if (mapped) memcpy(mapped, triangle, sizeof triangle);
    vertices->Unmap(0, nullptr);
    return vertices;
}
enum : u32 { SCREEN_TRIANGLE_BYTES = 36, SCREEN_TRIANGLE_STRIDE = 12 };

inline void draw_once(D3D12RenderDevice &device, const SingleDraw &d) {
    Allocator &a = memory_globals::default_allocator();
    d3d12_resource_context &c = *device.resources;
    d3d12_state_tracker tracker(a);
    RecordingState state(a, device);
    d3d12_command_list *record = device.command_list_factory->acquire_graphics();
    ID3D12GraphicsCommandList *list = record->list;
    state.list = list;
    state.tracker = &tracker;
    ID3D12DescriptorHeap *heaps[2] = {thread_descriptor_ring()->heap, thread_sampler_ring()->heap};
    list->SetDescriptorHeaps(2, heaps);
    list->SetGraphicsRootSignature(root_signature_of(c, *d.pass));
    state.set_render_target(0, d.target, 0, 0);
    const RecordingViewport whole = {0, 0, 1, 1, 0, 1};
    const RecordingRect all = {0, 0, 1, 1};
    state.set_viewports(list, 1, &whole);
    state.set_scissor_rects(list, 1, &all);
    state.clear(list, 1);
    EXPECT_TRUE(bind_graphics(list, *d.pass, state, d.variables, d.block, 0,
                              c.root_signatures[d.pass->root_signature]));
    state.apply_render_targets(list, tracker, d.pass->blend.srgb);
    tracker.flush(list);
    ID3D12PipelineState *pipeline =
        find_pipeline_state(c, d.pipeline_key, *d.pass, c.declarations.records[c.entry(d.declaration)],
                            D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, state.render_target_count, state.formats,
                            state.formats[8], 0);
    EXPECT_NE(pipeline, nullptr);
    if (pipeline) {
        list->SetPipelineState(pipeline);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        const D3D12_VERTEX_BUFFER_VIEW view = {d.vertices->GetGPUVirtualAddress(), d.bytes, d.stride};
        list->IASetVertexBuffers(0, 1, &view);
        list->DrawInstanced(d.bytes / d.stride, 1, 0, 0);
    }
    EXPECT_EQ(list->Close(), S_OK);
    // Recorded once the first is closed: both come from this thread's allocator.
    d3d12_command_list *before = device.command_list_factory->acquire_graphics();
    tracker.resolve(before->list);
    EXPECT_EQ(before->list->Close(), S_OK);
    ID3D12CommandList *lists[2] = {before->list, list};
    device.direct_queue->ExecuteCommandLists(2, lists);
    before->submitted = record->submitted = 1;
    d3d12_command_list_factory::release(before);
    d3d12_command_list_factory::release(record);
    device.wait_for_gpu_idle();
}

} // namespace tarrowen::test
