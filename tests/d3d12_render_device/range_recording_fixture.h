/*
 * Builds a small scene of GPU resources on top of the device fixture and gives tests the means to
 * write draw commands against it and read the result. SetUp creates the resources, uploads their
 * contents and waits for the GPU, so a test starts with them ready. batch() and quad() pack a draw
 * into bytes that name those resources by handle, so they are called after SetUp. Commands puts
 * such bytes into a render context, together with the entry that gives them their place in the key
 * order. Once the test has dispatched the context, read_target returns the pixels.
 */
#pragma once

#include "d3d12_render_device/device/d3d12_recording_state.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "dxbc/tpf_assembler.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_data.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tarrowen::test {

// A shader of two passes that draw their constant colour at the given positions, a declaration
// of float3 positions, a vertex buffer of eight quads (quad i covers `quads[i]` in pixels of a
// 64 x 64 target), an index buffer, a per-frame vertex buffer and a 64 x 64 target; and a writer
// of command records into render contexts.
class RangeRecordingFixture : public D3D12DeviceFixture {
public:
    // append_quad divides by 32, half of SIZE, so a new SIZE needs a new divisor there too.
    enum : u32 { COLOUR_NAME = 0xc0, SIZE = 64, QUADS = 8 };
    struct Rect {
        u32 left, top, right, bottom;
    };
    // Quad 0 covers the whole target and the others overlap it, so the order of drawing shows in
    // the pixels. Right and bottom are exclusive.
    static constexpr Rect quads[QUADS] = {{0, 0, 64, 64},  {0, 0, 32, 32},  {16, 16, 48, 48},
                                          {32, 0, 64, 40}, {8, 24, 56, 56}, {0, 40, 40, 64},
                                          {24, 8, 40, 64}, {40, 40, 64, 64}};

    void SetUp() override {
        D3D12DeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for here before the device is used.
        if (HasFatalFailure()) return;
        Allocator &a = memory_globals::default_allocator();
        d3d12_resource_context &c = *device->resources;
        Array<u8> vs(a), ps(a);
        char error[160];
        ASSERT_TRUE(dxbc::assemble(VS, vs, error, sizeof error)) << error;
        ASSERT_TRUE(dxbc::assemble(PS, ps, error, sizeof error)) << error;
        for (u32 i = 0; i < 2; ++i) {
            ShaderPassProgram &p = records.pass();
            records.stage(p, ShaderPassProgram::Stage::STAGE_VERTEX, vs);
            ShaderStageProgram &pixel = records.stage(p, ShaderPassProgram::Stage::STAGE_PIXEL, ps);
            PassRecords::constant_buffer(pixel, COLOUR_NAME, 0, 16, 0);
            p.states.push_back({1, 0, D3D12_CULL_MODE_NONE, 0});
            p.states.push_back({10, 0, 0, 0}); // no depth
        }
        // The number above bit 26 of a handle is the one the streams pair with it: 5 for a vertex
        // buffer, 6 for an index buffer, 9 for a declaration. The low part differs for each
        // resource of the fixture.
        shader = {RenderResource::SHADER, (10u << 26) | 3900};
        c.alloc_shader(shader, records.list(), 0x5e0);
        d3d12_shader_object &object = *c.shaders.records[c.entry(shader.handle)];
        object.variables = VARIABLES;
        // The shader object is given a pointer into this member, so the vector must not be resized
        // or reassigned while the shader lives.
        default_block = block({1, 1, 1, 1});
        object.default_block = default_block.data();

        vertex_description.resource = {RenderResource::VERTEX_DESCRIPTION, (9u << 26) | 3901};
        vertex_description.element_count = 1;
        vertex_description.elements[0] = {0, 2, 0, 0, 0, {}}; // POSITION float3
        declaration = vertex_description.resource;
        c.alloc(vertex_description.resource);

        // Eight quads of 6 vertices with 3 floats give 144 floats, hence 48 vertices of 12 bytes
        // below.
        for (u32 q = 0; q < QUADS; ++q)
            append_quad(vertices, quads[q]);
        VertexBufferDescription v = {};
        v.resource = {RenderResource::VERTEX_BUFFER, (5u << 26) | 3902};
        v.vertex_count = u32(vertices.size() / 3);
        v.stride = 12;
        v.data_source_kind = BUFFER_SOURCE_POINTER;
        vertex_buffer = v;
        c.alloc(vertex_buffer.resource);
        IndexBufferDescription i = {};
        i.resource = {RenderResource::INDEX_BUFFER, (6u << 26) | 3903};
        i.index_count = 6;
        index_buffer = i;
        c.alloc(index_buffer.resource);
        // Takes over the stride and source kind of the static buffer. No initial contents are
        // written for this one: its data comes from Commands::frame_vertices in the frame that
        // draws it.
        frame_vertices = v;
        frame_vertices.resource.handle = (5u << 26) | 3904;
        frame_vertices.update_mode = BUFFER_UPDATE_PER_FRAME;
        frame_vertices.vertex_count = 6;
        c.alloc(frame_vertices.resource);

        target = target_description(3905, 0, SIZE, SIZE, 1);
        c.alloc(target.resource);
        // One batch gathers the three initial writes. The wait after its submission means that no
        // test records against a copy still in flight.
        D3D12UploadBatch batch(a, thread_upload_ring(), memory_services()->intermediates, false);
        ASSERT_TRUE(c.write_initial_data(vertex_buffer.resource, vertices.data(), batch));
        const u16 indices[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(c.write_initial_data(index_buffer.resource, indices, batch));
        ASSERT_TRUE(c.write_initial_data(target.resource, nullptr, batch));
        c.submit(batch, "range recording fixture");
        device->wait_for_gpu_idle();
    }
    void TearDown() override {
        // The type is still zero when SetUp stopped before it named the shader, and then none of
        // the resources below was allocated.
        if (!device || !opened || shader.type == 0) return;
        d3d12_resource_context &c = *device->resources;
        // The reverse of the order in which SetUp allocated them.
        for (const RenderResource *r : {&target.resource, &frame_vertices.resource, &index_buffer.resource,
                                        &vertex_buffer.resource, &declaration, &shader})
            c.dealloc(*r);
    }

    // Allocates the target and gives it its initial contents.
    void create_target(const RenderTargetDescription &t) {
        // TearDown releases just the fixture's own resources, so the caller deallocates this
        // target.
        Allocator &a = memory_globals::default_allocator();
        device->resources->alloc(t.resource);
        D3D12UploadBatch batch(a, thread_upload_ring(), memory_services()->intermediates, false);
        EXPECT_TRUE(device->resources->write_initial_data(t.resource, nullptr, batch));
        device->resources->submit(batch, "test target");
        device->wait_for_gpu_idle();
    }

    // Looked up through the current value of `shader`, so it follows a test that puts another
    // shader there.
    d3d12_shader_object &shader_object() {
        return *device->resources->shaders.records[device->resources->entry(shader.handle)];
    }
    D3D12ShaderPass &pass(u32 i) { return *static_cast<D3D12ShaderPass *>(shader_object().passes[i]); }

    // The colour as the pass's constant block reads it: no buffer handle, the colour inline at 16.
    static std::vector<u8> block(std::vector<float> colour) {
        std::vector<u8> b(32, 0);
        const u32 no_buffer = 0xFFFFFFFF;
        const u64 at = 16;
        memcpy(b.data() + 4, &no_buffer, 4);
        memcpy(b.data() + 8, &at, 8);
        // Copies four floats whatever the vector's length, so a colour needs all four components.
        memcpy(b.data() + 16, colour.data(), 16);
        return b;
    }
    // Six float3 positions: the rectangle's two triangles in clip space.
    static void append_quad(std::vector<float> &out, const Rect &r) {
        // Maps pixels 0 to 64 onto -1 to 1 and turns y over, since clip space points up. The
        // rectangle {16, 16, 48, 48} gives l = -0.5, rr = 0.5, t = 0.5 and b = -0.5.
        const float l = float(r.left) / 32 - 1, rr = float(r.right) / 32 - 1;
        const float t = 1 - float(r.top) / 32, b = 1 - float(r.bottom) / 32;
        const float v[6][3] = {{l, t, 0}, {rr, t, 0}, {l, b, 0}, {l, b, 0}, {rr, t, 0}, {rr, b, 0}};
        out.insert(out.end(), &v[0][0], &v[0][0] + 18);
    }

    // Copied byte for byte into the record's resource list, 8 bytes an element, so the two fields
    // keep their size and order.
    struct Stream {
        u32 type, handle;
    };
    // A batch record: draws `primitives` of `type` from `first` (vertex count `vertices`), with the
    // colour as its constant block unless it is empty (the shader's default block then).
    std::vector<u8> batch(u32 type, u32 first, u32 primitives, u32 vertex_count, std::vector<Stream> streams,
                          std::vector<float> colour = {}) const {
        const u32 list_end = DRAW_RESOURCE_LIST + 8 * u32(streams.size());
        // Rounds up to the next multiple of 16: a list ending at 72 puts the constants at 80, one
        // ending at 80 leaves them there.
        const u32 constants = (list_end + 15) / 16 * 16;
        std::vector<u8> b(colour.empty() ? constants : constants + 32, 0);
        DrawRecord r = {};
        r.primitive_type = type;
        r.first_vertex = first;
        r.primitive_count = primitives;
        r.vertex_count = vertex_count;
        r.instance_count = 1;
        r.resource_count = u32(streams.size());
        r.resource_list_offset = DRAW_RESOURCE_LIST;
        // Offset 0 stands for "no constants of its own", which is what selects the default block.
        r.constant_offset = colour.empty() ? 0 : constants;
        r.shader_handle = shader.handle;
        memcpy(b.data(), &r, sizeof r);
        memcpy(b.data() + DRAW_RESOURCE_LIST, streams.data(), 8 * streams.size());
        if (!colour.empty()) {
            const std::vector<u8> c = block(colour);
            memcpy(b.data() + constants, c.data(), 32);
        }
        return b;
    }
    // Quad q of the static vertex buffer in `colour`.
    std::vector<u8> quad(u32 q, std::vector<float> colour) const {
        // Quads lie one after another with 6 vertices each, so quad 3 starts at vertex 18.
        return batch(0, 6 * q, 2, 6, {{5, vertex_buffer.resource.handle}, {9, declaration.handle}}, colour);
    }

    // Writes records and their entries into a render context. An entry's key is its order above
    // three bits of pass index 0.
    struct Commands {
        Commands() : context(memory_globals::default_allocator(), nullptr) {}
        void record(u32 kind, const void *payload, u32 size) {
            memcpy(context.stream.write(kind, size, 16), payload, size);
        }
        void entry(u64 order, u32 start, u32 kind) {
            // The entry covers the bytes from `start` to the present end of the stream, so it is
            // made right after its records. It also points at this object's stream, so a Commands
            // must stay where it is once it has entries. Order 50 becomes key 400, pass 0.
            context.entries.push_back(
                {order << 3, &context.stream, start, context.stream.size - start, kind});
        }
        // One record as its own entry.
        void single(u64 key, u32 kind, const std::vector<u8> &payload, u32 entry_kind) {
            // Taken before the record is written, as the write moves the end of the stream.
            const u32 start = context.stream.size;
            record(kind, payload.data(), u32(payload.size()));
            entry(key, start, entry_kind);
        }
        void draw(u64 key, const std::vector<u8> &batch) {
            single(key, RENDER_COMMAND_DRAW, batch, COMMAND_ENTRY_DRAW);
        }
        // Target in slot 0, a viewport and scissor over all of it, and (with `clear`) a clear, as one
        // range entry.
        void target(u64 key, u32 handle, bool clear) {
            const u32 start = context.stream.size;
            write_record(context.stream, RENDER_COMMAND_SET_RENDER_TARGET,
                         SetRenderTargetRecord{0, handle, {}});
            context.set_viewports({0, 0, 1, 1, 0, 1});
            context.set_scissor({0, 0, 1, 1});
            if (clear) write_record(context.stream, RENDER_COMMAND_CLEAR, ClearRecord{CLEAR_SURFACE});
            entry(key, start, COMMAND_ENTRY_RANGE);
        }
        // A per-frame vertex buffer's data for this frame, as an update entry.
        void frame_vertices(u64 key, const VertexBufferDescription &d, const std::vector<float> &data) {
            // The data must fill the buffer exactly: one quad is 18 floats, 72 bytes, which equals
            // 6 vertices of 12 bytes.
            ASSERT_EQ(4 * data.size(), d.vertex_count * d.stride);
            // The context adds the entry for this update itself, so the key is shifted here
            // instead of in entry().
            memcpy(context.update_vertex_buffer(d, 4, key << 3, nullptr, 0), data.data(), 4 * data.size());
        }
        RenderContext context;
    };

    // The target's pixels as {r, g, b, a}.
    std::vector<std::vector<int>> read_target(u32 handle = 0) {
        // Handle 0 means the fixture's target. Any other must name a target of SIZE x SIZE with
        // four bytes a pixel, because the loop below reads that many.
        Allocator &a = memory_globals::default_allocator();
        device->wait_for_gpu_idle();
        void *pixels = nullptr;
        device->read_back_render_target(handle ? handle : target.resource.handle, a, &pixels);
        std::vector<std::vector<int>> out;
        // A failed read gives an empty result, so the size has to be checked before a pixel is
        // indexed.
        if (!pixels) return out;
        const u8 *bgra = static_cast<const u8 *>(pixels);
        for (u32 i = 0; i < SIZE * SIZE; ++i)
            out.push_back({bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i], bgra[4 * i + 3]});
        a.deallocate(pixels);
        return out;
    }

    // Passes the position through with w = 1, so the corners from append_quad land on the pixels
    // they were computed from.
    static inline const char *const VS = R"(vs_5_0
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0)
ret
)";
    // Returns the first 16 bytes of the constant buffer, the inline colour that block() writes.
    static inline const char *const PS = R"(ps_5_0
dcl_constantbuffer cb0[1], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";
    // The name must match the constant buffer SetUp declares for both pixel stages.
    static inline const ShaderResourceContext VARIABLES[1] = {
        {COLOUR_NAME, ShaderResourceContext::CONSTANT_BUFFER, 0, 0}};

    PassRecords records;
    RenderResource shader = {};
    VertexDescription vertex_description = {};
    RenderResource declaration = {};
    VertexBufferDescription vertex_buffer = {}, frame_vertices = {};
    IndexBufferDescription index_buffer = {};
    RenderTargetDescription target = {};
    std::vector<float> vertices;
    std::vector<u8> default_block;
};

} // namespace tarrowen::test
