#pragma once

// 10,000 draws of one pass, a constant colour each, one-pixel triangles into a 64 x 64 target, as
// the engine records them, on the Direct3D 12 bench device.
#include "../tests/d3d12_render_device/pass_records.h"
#include "d3d12_bench_device.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_command_list_set.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/device/radix_sort_commands.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>
#include <memory>
#include <vector>

namespace d3d12_draw_scene {

using namespace tarrowen;

constexpr u32 DRAWS = 10000, SIZE = 64;

inline const char *const VS = R"(vs_5_0
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0)
ret
)";
inline const char *const PS = R"(ps_5_0
dcl_constantbuffer cb0[1], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";
inline const ShaderResourceContext VARIABLES[1] = {{0xc0, ShaderResourceContext::CONSTANT_BUFFER, 0, 0}};

// One triangle over each pixel of the target, in rows. Its legs are one and a half pixels: the
// pixel's centre lies inside, its neighbours' outside (legs of one pixel put the centre on the
// edge, which the fill rule leaves out).
inline std::vector<float> one_pixel_triangles() {
    std::vector<float> positions;
    for (u32 i = 0; i < SIZE * SIZE; ++i) {
        const float x = float(i % SIZE) / 32 - 1, y = 1 - float(i / SIZE) / 32, d = 1.5f / 32;
        const float t[9] = {x, y, 0, x + d, y, 0, x, y - d, 0};
        positions.insert(positions.end(), t, t + 9);
    }
    return positions;
}

template <typename T> inline void put(std::vector<u8> &b, u32 at, T v) {
    memcpy(b.data() + at, &v, sizeof v);
}

// The target in slot 0 with a viewport and scissor over all of it (with `clear`, cleared to its
// clear colour), as one range entry. Without a scissor every pixel is cut away.
inline void write_target(RenderContext &r, u32 target, bool clear) {
    const u32 start = r.stream.size;
    const u32 set[5] = {0, target, 0, 0, 0};
    memcpy(r.stream.write(RENDER_COMMAND_SET_RENDER_TARGET, 20, 4), set, 20);
    const u32 head[2] = {1, 8};
    const float viewport[8] = {0, 0, 0, 0, 1, 1, 0, 1};
    u8 *v = static_cast<u8 *>(r.stream.write(RENDER_COMMAND_SET_VIEWPORTS, 32, 4));
    memcpy(v, viewport, 32);
    memcpy(v, head, 8);
    const float scissor[6] = {0, 0, 0, 0, 1, 1};
    u8 *c = static_cast<u8 *>(r.stream.write(RENDER_COMMAND_SET_SCISSOR, 24, 4));
    memcpy(c, scissor, 24);
    memcpy(c, head, 8);
    if (clear) {
        const u32 flags = 1;
        memcpy(r.stream.write(RENDER_COMMAND_CLEAR, 4, 4), &flags, 4);
    }
    r.entries.push_back({0, &r.stream, start, r.stream.size - start, COMMAND_ENTRY_RANGE});
}

inline u64 draw_key(u32 i) {
    return u64((i * 7919u) % DRAWS + 1) << 3;
}
inline void draw_colour(u32 i, float colour[4]) {
    colour[0] = float(i % 7) / 7;
    colour[1] = float(i % 5) / 5;
    colour[2] = float(i % 3) / 3;
    colour[3] = 1;
}

// The frame's records: the target as a range entry, then the draws (a one-pixel triangle and a
// colour of its own each) with keys in a shuffled order.
inline void write_draws(RenderContext &r, u32 target, u32 shader, u32 vertices, u32 declaration) {
    write_target(r, target, false);
    for (u32 i = 0; i < DRAWS; ++i) {
        std::vector<u8> b(DRAW_RESOURCE_LIST + 16 + 32, 0);
        put<u32>(b, 0, 0);
        put<u32>(b, 4, 3 * (i % (SIZE * SIZE)));
        put<u32>(b, 8, 1);
        put<u32>(b, 16, 3);
        put<u32>(b, 20, 1);
        put<u32>(b, 48, 2);
        put<u32>(b, 52, DRAW_RESOURCE_LIST);
        put<u32>(b, 80, DRAW_RESOURCE_LIST + 16);
        put<u32>(b, 92, shader);
        const u32 streams[4] = {5, vertices, 9, declaration};
        memcpy(b.data() + DRAW_RESOURCE_LIST, streams, 16);
        put<u32>(b, DRAW_RESOURCE_LIST + 16 + 4, 0xFFFFFFFF);
        put<u64>(b, DRAW_RESOURCE_LIST + 16 + 8, 16);
        float colour[4];
        draw_colour(i, colour);
        memcpy(b.data() + DRAW_RESOURCE_LIST + 32, colour, 16);
        const u32 at = r.stream.size;
        memcpy(r.stream.write(RENDER_COMMAND_DRAW, u32(b.size()), 16), b.data(), b.size());
        r.entries.push_back({draw_key(i), &r.stream, at, r.stream.size - at, COMMAND_ENTRY_DRAW});
    }
}

// The pass, a declaration, a buffer of one-pixel triangles, the target and the frame's records.
struct Scene {
    test::PassRecords records;
    RenderResource shader = {RenderResource::SHADER, (10u << 26) | 9100};
    VertexDescription declaration = {};
    VertexBufferDescription vertices = {};
    RenderTargetDescription target = {};
    std::vector<float> positions;
    std::unique_ptr<RenderContext> context;

    Scene() {
        Allocator &a = memory_globals::default_allocator();
        d3d12_resource_context &c = *bench_device()->resources;
        Array<u8> vs(a), ps(a);
        char error[160];
        dxbc::assemble(VS, vs, error, sizeof error);
        dxbc::assemble(PS, ps, error, sizeof error);
        ShaderPassProgram &p = records.pass();
        records.stage(p, ShaderPassProgram::Stage::STAGE_VERTEX, vs);
        ShaderStageProgram &pixel = records.stage(p, ShaderPassProgram::Stage::STAGE_PIXEL, ps);
        test::PassRecords::constant_buffer(pixel, 0xc0, 0, 16, 0);
        p.states.push_back({1, 0, D3D12_CULL_MODE_NONE, 0});
        p.states.push_back({10, 0, 0, 0});
        c.alloc_shader(shader, records.list(), 0xbe);
        c.shaders.records[c.entry(shader.handle)]->variables = VARIABLES;

        declaration.resource = {RenderResource::VERTEX_DESCRIPTION, (9u << 26) | 9101};
        declaration.element_count = 1;
        declaration.elements[0] = {0, 2, 0, 0, 0, {}};
        c.alloc(declaration.resource);
        positions = one_pixel_triangles();
        vertices.resource = {RenderResource::VERTEX_BUFFER, (5u << 26) | 9102};
        vertices.vertex_count = u32(positions.size() / 3);
        vertices.stride = 12;
        vertices.data_source_kind = BUFFER_SOURCE_POINTER;
        c.alloc(vertices.resource);
        target.resource = {RenderResource::RENDER_TARGET, (1u << 26) | 9103};
        target.width = target.height = SIZE;
        target.mip_levels = target.layers = target.sample_count = 1;
        target.swap_chain = 0xFFFFFFFF;
        target.clear_color[3] = 0.5f; // a pixel no draw reaches reads back apart
        c.alloc(target.resource);
        {
            D3D12UploadBatch batch(a, thread_upload_ring(), memory_services()->intermediates, true);
            c.write_initial_data(vertices.resource, positions.data(), batch);
            c.write_initial_data(target.resource, nullptr, batch);
            c.submit(batch, "bench");
            bench_device()->wait_for_gpu_idle();
        }

        context = std::make_unique<RenderContext>(a, nullptr);
        write_draws(*context, target.resource.handle, shader.handle, vertices.resource.handle,
                    declaration.resource.handle);
    }
};

// The frame's end: the GPU done, the rings signalled and the list allocators reset.
inline void end_frame() {
    D3D12RenderDevice &d = *bench_device();
    signal_rings(d.direct_queue);
    d.wait_for_gpu_idle();
    for (u32 f = 0; f < d.frames_in_flight; ++f)
        d.command_list_factory->reset_allocators(f);
}

// The entries sorted and recorded as one range on the calling thread, then submitted.
struct OneRange {
    OneRange(Allocator &a, D3D12RenderDevice &d) : device(d), recording(a, d), set(a), table(a) {}

    void record_and_submit(const RenderContext &context) {
        D3D12RenderDevice &d = device;
        TempAllocator temp;
        Array<CommandEntry> sorted(temp);
        for (const CommandEntry &e : context.entries)
            sorted.push_back(e);
        radix_sort_commands(sorted, &temp);
        set.reset();
        table.reset(d.resources->virtual_slots);
        recording.lists = &set;
        recording.dynamic_table = &table;
        recording.begin_range(rings);
        recording.record_range(sorted.size(), sorted.data());
        recording.close_range();
        Array<ID3D12CommandList *> lists(temp);
        d3d12_command_list *transitions = nullptr;
        if (set.tracker.has_pending(0)) {
            transitions = d.command_list_factory->acquire_graphics();
            set.tracker.resolve_owner(transitions->list, 0);
            transitions->list->Close();
            lists.push_back(transitions->list);
        } else {
            set.tracker.resolve_owner(nullptr, 0);
        }
        for (d3d12_command_list *l : set.current().graphics)
            lists.push_back(l->list);
        d.direct_queue->ExecuteCommandLists(lists.size(), lists.data());
        if (transitions) {
            transitions->submitted = 1;
            d3d12_command_list_factory::release(transitions);
        }
        for (d3d12_command_list *l : set.current().graphics)
            l->submitted = 1;
    }

    D3D12RenderDevice &device;
    RecordingState recording;
    CommandListSet set;
    DynamicResourceTable table;
    RangeRings rings;
};

// Whether `frame`, drawing the scene into its cleared target, leaves each pixel in the
// colour of the last draw over it in key order (8-bit, within a step of rounding). The GPU runs
// the frame to its end before the target is read back.
template <typename Frame> bool draws_land(Scene &s, Frame frame) {
    D3D12RenderDevice &d = *bench_device();
    Allocator &a = memory_globals::default_allocator();
    {
        RenderContext clear(a, nullptr);
        write_target(clear, s.target.resource.handle, true);
        OneRange(a, d).record_and_submit(clear);
        end_frame();
    }
    frame();
    end_frame();
    void *pixels = nullptr;
    d.read_back_render_target(s.target.resource.handle, a, &pixels);
    if (!pixels) return false;
    const u8 *bgra = static_cast<const u8 *>(pixels);
    bool right = true;
    for (u32 p = 0; p < SIZE * SIZE && right; ++p) {
        u32 last = p;
        for (u32 i = p; i < DRAWS; i += SIZE * SIZE)
            if (draw_key(i) > draw_key(last)) last = i;
        float colour[4];
        draw_colour(last, colour);
        const u8 *got = bgra + 4 * p;
        const int rgba[4] = {got[2], got[1], got[0], got[3]};
        for (u32 c = 0; c < 4; ++c) {
            const int want = int(colour[c] * 255 + 0.5f), off = rgba[c] - want;
            right = right && off >= -1 && off <= 1;
        }
    }
    a.deallocate(pixels);
    return right;
}

} // namespace d3d12_draw_scene
