/*
 * Records draws, dispatches and target changes into command streams, runs them through the
 * device's render context, and checks the result from texels or buffer bytes read back and from
 * the logged D3D11 calls. draw_record and DrawConstants lay out the bytes of a draw; D3D11Draws
 * owns the shaders, geometry and targets those bytes name by handle. Its recording helpers append
 * to one shared stream, which must be executed before it is reset, since entries are ranges of
 * that stream. Tests needing several sort keys or contexts build their entries themselves. Logging
 * has to be on before the execution it is meant to watch.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "d3d11_render_device/d3d11_shader_programs.h"
#include "d3d11_render_device/d3d_instance_merger.h"
#include "d3d11_render_device/d3d_shader_pass.h"
#include "engine/renderer/device/command_entry.h"
#include "engine/renderer/device/radix_sort_commands.h"
#include "engine/renderer/device/render_context.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"
#include "foundation/utility/id_names.h"
#include "platform/d3d11/d3d11_test_shaders.h"
#include "support/captured_log.h"

#include <cstring>
#include <string>
#include <utility>

namespace tarrowen::test {
namespace {

enum : u32 {
    // A name stands both in a pass program's binding or state and in the shader object's variable
    // list; the two must be equal for a value in the draw's constants to reach its binding.
    COLOUR_BUFFER_NAME = 0xC0105,
    WRITE_MASK_NAME = 0xB1E0,
    // Constant data: the colour buffer's item {u32, handle, u64 source}, the colour, the mask.
    COLOUR_AT = 16,
    // The colour fills bytes 16 to 31, so the mask starts right behind it.
    MASK_AT = 32,
    // The merging tests hand this to the pass as its handle_offset. DrawConstants writes nothing
    // here, so the four bytes stay zero.
    INSTANCE_HANDLE_AT = 40,
    TEXTURE_NAME = 0x7E47,
    TEXTURE_AT = 44,
    // draw_record copies this many bytes whatever the shader uses. The largest variable written by
    // a test is a 64-byte matrix at COLOUR_AT, which ends at byte 80 and so still fits.
    CONSTANT_BYTES = 96,
};

// The load ignores the pixel's position and needs no sampler, so one draw fills the target with a
// single value. With no view bound, D3D11 makes the load return zeros, which the texture test
// relies on.
const char *const LOAD_PS = R"(ps_5_0
dcl_resource_texture2d (float,float,float,float) t0
dcl_output o0.xyzw
ld o0.xyzw, l(0, 0, 0, 0), t0.xyzw
ret
)";

// The constant block that draw_record appends to a draw. Bytes no member writes stay zero, so two
// blocks built from the same arguments are identical.
struct DrawConstants {
    u8 bytes[CONSTANT_BYTES] = {};
    DrawConstants(const float (&colour)[4], u32 mask = 0xF) {
        // The item at the front gets a handle of none and a source of 16, meaning that the colour
        // is found at byte 16 of this same block. The kind 1 test overwrites the source with a
        // real address.
        const u32 none = 0xFFFFFFFF;
        const u64 source = COLOUR_AT;
        memcpy(bytes + 4, &none, 4);
        memcpy(bytes + 8, &source, 8);
        memcpy(bytes + COLOUR_AT, colour, 16);
        memcpy(bytes + MASK_AT, &mask, 4);
    }
    // Returns the block itself so that its address can be taken within the draw_record call. The
    // record copies the bytes, so the block may change or go away once that call is done.
    DrawConstants &texture(u32 handle) {
        memcpy(bytes + TEXTURE_AT, &handle, 4);
        return *this;
    }
};

// A draw record as the engine's render context writes it.
std::vector<u8> draw_record(u32 shader, u32 type, u32 primitives, u32 vertices,
                            const std::vector<std::pair<u32, u32>> &streams, const DrawConstants *constants,
                            u32 instances = 1) {
    // One 8-byte pair of type and handle per stream follows the fixed fields, and the constants
    // come after the list.
    const u32 n = u32(streams.size());
    // Rounds the end of the list up to a multiple of 16. If the list starts on such a multiple,
    // two streams (16 bytes) need no padding and three (24 bytes) get 8. record_draw writes the
    // record with the same alignment, so the constants stay aligned inside the stream too.
    const u32 constant_offset = (DRAW_RESOURCE_LIST + 8 * n + 15) & ~15u;
    // Zero filling matters: merge hash, tags and group counts are not set here, and the tests that
    // need them copy them into the returned bytes afterwards.
    std::vector<u8> r(constant_offset + (constants ? CONSTANT_BYTES : 0), 0);
    auto put = [&r](u32 at, u32 v) { memcpy(r.data() + at, &v, 4); };
    put(DRAW_PRIMITIVE_TYPE, type);
    put(DRAW_PRIMITIVE_COUNT, primitives);
    put(DRAW_VERTEX_COUNT, vertices);
    put(DRAW_INSTANCE_COUNT, instances);
    put(DRAW_RESOURCE_COUNT, n);
    put(DRAW_RESOURCE_LIST_OFFSET, DRAW_RESOURCE_LIST);
    // The size covers the entire record, with list, padding and constants.
    put(DRAW_SIZE, u32(r.size()));
    // An offset of 0 stands for a draw without constants, as in the compute test. It can't be
    // mistaken for a real one, since the fixed fields occupy the front of the record.
    put(DRAW_CONSTANT_OFFSET, constants ? constant_offset : 0);
    put(DRAW_SHADER_HANDLE, shader);
    for (u32 i = 0; i < n; ++i) {
        put(DRAW_RESOURCE_LIST + 8 * i, streams[i].first);
        put(DRAW_RESOURCE_LIST + 8 * i + 4, streams[i].second);
    }
    if (constants) memcpy(r.data() + constant_offset, constants->bytes, CONSTANT_BYTES);
    return r;
}

// One pass drawing a full-target triangle in the colour of its constant data, with the write
// mask of target 0 taken from a shader variable; geometry and a 4x4 target to draw into.
class D3D11Draws : public D3D11DeviceFixture {
public:
    D3D11Draws()
        : recording(memory_globals::default_allocator(), nullptr), object(shader_handle(), passes),
          sampling(sampling_handle(), sampling_passes) {}

    static u32 shader_handle() { return handle(RenderResource::SHADER, 520); }
    // A second shader: texel (0, 0) of the view its texture variable names, at mip 0 of the view.
    static u32 sampling_handle() { return handle(RenderResource::SHADER, 530); }

    void SetUp() override {
        D3D11DeviceFixture::SetUp();
        // gtest goes on to call TearDown after a skipped or failed SetUp, so returning here leaves
        // the handles below at zero and TearDown has to cope with that.
        if (IsSkipped() || HasFatalFailure()) return;
        // The programs and states are added before the shader is allocated below, because alloc
        // builds the device's passes from them.
        ShaderPassProgram &p = passes.add_pass();
        TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, assembled(POSITION_VS));
        ShaderStageProgram &ps =
            TestPasses::add_program(p, ShaderPassProgram::STAGE_PIXEL, 0, assembled(CONSTANT_PS));
        ps.constant_buffers.push_back({{COLOUR_BUFFER_NAME, 0, 16, 0, 0}});
        // Without culling, the winding of the triangle cannot decide whether it is drawn.
        p.states.push_back({1, 0, D3D11_CULL_NONE, 0});
        // The second field tells how the third is read: 0 takes it as the value, as in the cull
        // state above, 1 takes it as the name of a shader variable whose value comes from the
        // draw's constants.
        p.states.push_back({94, 1, WRITE_MASK_NAME, 0});
        // The third field is the variable's byte offset in the draw's constants: 0 for the colour
        // buffer's item here, 32 for the mask below.
        object.object.description.contexts.push_back({COLOUR_BUFFER_NAME, 0, 0, 0});
        object.object.description.contexts.push_back({WRITE_MASK_NAME, 6, MASK_AT, 0});
        device->resources->alloc(object.object.resource, nullptr);
        ShaderPassProgram &t = sampling_passes.add_pass();
        TestPasses::add_program(t, ShaderPassProgram::STAGE_VERTEX, 0, assembled(POSITION_VS));
        ShaderStageProgram &load =
            TestPasses::add_program(t, ShaderPassProgram::STAGE_PIXEL, 0, assembled(LOAD_PS));
        load.resources.push_back({{TEXTURE_NAME, 0, 0, 0, 0}});
        t.states.push_back({1, 0, D3D11_CULL_NONE, 0});
        // Same scheme for the texture: its handle is read from byte 44 of the constants, where
        // DrawConstants::texture puts it.
        sampling.object.description.contexts.push_back({TEXTURE_NAME, 3, TEXTURE_AT, 0});
        device->resources->alloc(sampling.object.resource, nullptr);

        declaration.resource = {RenderResource::VERTEX_DESCRIPTION,
                                handle(RenderResource::VERTEX_DESCRIPTION, 521)};
        declaration.elements[0] = {0, 1, 0, 0, 0, {}};
        declaration.element_count = 1;
        device->resources->alloc(declaration.resource, nullptr);
        // Corners (-1, -1), (-1, 3) and (3, -1). The long edge runs through (1, 1), so the
        // triangle covers the entire clip-space square and a draw touches every texel of its
        // target.
        static const float triangle[6] = {-1, -1, -1, 3, 3, -1};
        vertices.resource = {RenderResource::VERTEX_BUFFER, handle(RenderResource::VERTEX_BUFFER, 522)};
        vertices.vertex_count = 3;
        // Two floats per vertex, matching the six floats above for three vertices.
        vertices.stride = 8;
        device->resources->alloc(vertices.resource, triangle);
        // Twelve indices are what a strip of 10 primitives uses, 10 + 2; the list repeats the one
        // triangle.
        static const u16 strip[12] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
        indices.resource = {RenderResource::INDEX_BUFFER, handle(RenderResource::INDEX_BUFFER, 523)};
        indices.index_count = 12;
        device->resources->alloc(indices.resource, strip);
        // The third target gets two mip levels for the test that draws into mip 1 while sampling
        // mip 0; the others have one.
        for (u32 i = 0; i < 3; ++i) {
            targets[i] = target_description(524 + i, 0, 4, 4, i == 2 ? 2 : 1);
            device->alloc(&targets[i].resource);
        }
    }
    void TearDown() override {
        if (opened) {
            // targets starts zeroed, so a handle of 0 marks one that SetUp did not get to
            // describe.
            for (RenderTargetDescription &t : targets)
                if (t.resource.handle) device->dealloc(&t.resource);
            device->resources->dealloc(indices.resource);
            device->resources->dealloc(vertices.resource);
            device->resources->dealloc(declaration.resource);
            device->resources->dealloc(object.object.resource);
            device->resources->dealloc(sampling.object.resource);
        }
        // Comes last because the releases above still go through the device.
        D3D11DeviceFixture::TearDown();
    }

    // The smallest stream list that draws: positions and the declaration describing them. Tests
    // append an index buffer or swap one of the two.
    std::vector<std::pair<u32, u32>> triangle_streams() const {
        return {{RenderResource::VERTEX_BUFFER, vertices.resource.handle},
                {RenderResource::VERTEX_DESCRIPTION, declaration.resource.handle}};
    }
    // Clearing is the default so that texels left by an earlier draw can't pass for the result of
    // this one. The test that samples the bound target turns it off, since it needs the old
    // pixels.
    void record_target(u32 index, u32 mip = 0, bool clear = true) {
        const u32 p[5] = {0, targets[index].resource.handle, 0, 0, mip};
        memcpy(recording.stream.write(RENDER_COMMAND_SET_RENDER_TARGET, sizeof p, 4), p, sizeof p);
        if (!clear) return;
        const u32 colour = 1;
        memcpy(recording.stream.write(RENDER_COMMAND_CLEAR, 4, 4), &colour, 4);
    }
    // The alignment of 16 goes with the padding in draw_record; a smaller one could leave the
    // constants misaligned in the stream.
    void record_draw(const std::vector<u8> &r) {
        memcpy(recording.stream.write(RENDER_COMMAND_DRAW, u32(r.size()), 16), r.data(), r.size());
    }
    // One entry per draw, each with its own sort key.
    void execute_entries(const std::vector<std::pair<u64, std::vector<u8>>> &draws) {
        std::vector<CommandEntry> entries;
        for (const auto &d : draws) {
            // Taken before the draw is written, so that the difference in stream size afterwards
            // covers the command with its header and padding, not just the record's bytes.
            const u32 start = recording.stream.size;
            record_draw(d.second);
            entries.push_back(
                {d.first, &recording.stream, start, recording.stream.size - start, COMMAND_ENTRY_DRAW});
        }
        // Nothing is sorted here: the entries run in the order listed, so callers pass draws
        // already in key order.
        device->render_context->execute(u32(entries.size()), entries.data());
        // The entries point into the stream, so it may be emptied only once the execution has
        // returned.
        recording.reset();
    }
    // A reference to the device's own pass, not a copy: instancing set through it affects the
    // draws executed afterwards.
    D3DShaderPass &pass() { return *device->resources->shader(shader_handle())->passes[0]; }
    // What was recorded since the last entry, as an entry of `sort_key`.
    void close_entry(u64 sort_key, std::vector<CommandEntry> &entries) {
        // An entry starts where the previous one ended, so the entries cover the stream without
        // gaps. This holds as long as the vector contains entries of this stream only and nothing
        // is reset in between.
        const u32 start = entries.empty() ? 0 : entries.back().offset + entries.back().size;
        entries.push_back(
            {sort_key, &recording.stream, start, recording.stream.size - start, COMMAND_ENTRY_RANGE});
    }
    // Runs everything recorded since the last reset as a single entry with the given key, then
    // empties the stream for the next round.
    void execute(u64 sort_key = 0) {
        recording.begin_commands(sort_key);
        // The commands are already in the stream when begin_commands opens the entry, so its start
        // is moved back to 0 to take them in; end_commands then closes the entry at the stream's
        // end. Without this the entry would miss them.
        recording.entries.back().offset = 0;
        recording.end_commands();
        device->render_context->execute(recording.entries.size(), recording.entries.data());
        recording.reset();
    }
    // Red is the lowest byte of a texel and alpha the highest: {1, 0, 0, 1} reads 0xFF0000FF and
    // {0, 0, 1, 1} reads 0xFFFF0000.
    std::vector<u32> texels(u32 index) {
        return read_texels(
            device->resources->render_target(targets[index].resource.handle)->resource->resource);
    }
    // Names in call order, so that a test can compare an entire sequence and catch an extra call
    // as well as a missing one.
    static std::vector<std::string> logged_calls() {
        const d3d11::CallRecord *records = nullptr;
        const u32 n = d3d11::call_log(device->immediate, &records);
        std::vector<std::string> names;
        for (u32 i = 0; i < n; ++i)
            names.push_back(d3d11::context_call_name(records[i].call));
        return names;
    }
    // The counts are kept without logging being switched on, and they add up over executions until
    // reset_call_counts, so a test that repeats itself has to reset them.
    u32 calls(d3d11::ContextCall c) const { return d3d11::call_count(device->immediate, c); }
    // The logged draws and instanced draws: name and vertex or instance count.
    static std::vector<std::pair<std::string, u64>> logged_draws() {
        const d3d11::CallRecord *records = nullptr;
        const u32 n = d3d11::call_log(device->immediate, &records);
        std::vector<std::pair<std::string, u64>> draws;
        for (u32 i = 0; i < n; ++i)
            if (records[i].call == d3d11::ContextCall::Draw ||
                records[i].call == d3d11::ContextCall::DrawInstanced)
                draws.push_back({d3d11::context_call_name(records[i].call), records[i].arguments[1]});
        return draws;
    }

    // The stream shared by the recording helpers. execute and execute_entries empty it; tests that
    // call the render context or the device directly must reset it themselves.
    RenderContext recording;
    // Declared above object because object is constructed from it, and members are built in order
    // of declaration. sampling_passes and sampling keep the same order.
    TestPasses passes;
    TestShaderObject object;
    VertexDescription declaration = {};
    VertexBufferDescription vertices = {};
    IndexBufferDescription indices = {};
    RenderTargetDescription targets[3] = {};
    TestPasses sampling_passes;
    TestShaderObject sampling;
};

TEST_F(D3D11Draws, a_draw_fills_its_target_and_the_same_draw_again_repeats_only_constants_and_the_draw) {
    const float red[4] = {1, 0, 0, 1};
    const DrawConstants constants(red);
    record_target(0);
    record_draw(draw_record(shader_handle(), 0, 1, 3, triangle_streams(), &constants));
    execute();
    for (u32 t : texels(0))
        EXPECT_EQ(t, 0xFF0000FFu) << std::hex << t;

    // Logging starts after the first frame, so the list below holds the second draw's calls alone.
    d3d11::log_calls(device->immediate, true);
    // No target is recorded this time. The one bound by the first execution stays in force, which
    // is why no target call may show up in the list.
    record_draw(draw_record(shader_handle(), 0, 1, 3, triangle_streams(), &constants));
    execute();
    // The pass's own constant buffer is refilled by a discard map and set; nothing else changed.
    const std::vector<std::string> expected = {"Map", "Unmap", "PSSetConstantBuffers", "Draw"};
    EXPECT_EQ(logged_calls(), expected);
}

TEST_F(D3D11Draws, cpu_side_vertices_are_appended_to_the_contexts_dynamic_buffer_draw_after_draw) {
    static const float triangle[6] = {-1, -1, -1, 3, 3, -1};
    VertexBufferDescription cpu = {};
    cpu.resource = {RenderResource::VERTEX_BUFFER, handle(RenderResource::VERTEX_BUFFER, 527)};
    // This update mode keeps the vertices on the CPU side, so a draw has to copy them into the
    // context's dynamic buffer instead of binding a buffer of their own.
    cpu.update_mode = BUFFER_UPDATE_PER_FRAME;
    cpu.vertex_count = 3;
    cpu.stride = 8;
    device->resources->alloc(cpu.resource, triangle);
    const float red[4] = {1, 0, 0, 1};
    const DrawConstants constants(red);
    const std::vector<std::pair<u32, u32>> streams = {
        {RenderResource::VERTEX_BUFFER, cpu.resource.handle},
        {RenderResource::VERTEX_DESCRIPTION, declaration.resource.handle}};
    D3DDynamicVertexBuffer &dynamic = device->render_context->dynamic_vertices;
    record_target(0);
    record_draw(draw_record(shader_handle(), 0, 1, 3, streams, &constants));
    // Recording makes no device calls, so turning the log on between the two records still catches
    // the binds of both draws.
    d3d11::log_calls(device->immediate, true);
    record_draw(draw_record(shader_handle(), 0, 1, 3, streams, &constants));
    execute();
    for (u32 t : texels(0))
        EXPECT_EQ(t, 0xFF0000FFu) << std::hex << t;
    // Each draw binds the block it appended (a buffer that grows starts over at 0): the last one
    // ends where the buffer's write position is now.
    const d3d11::CallRecord *records = nullptr;
    const u32 n = d3d11::call_log(device->immediate, &records);
    std::vector<std::pair<u64, u64>> bound;
    // Of the logged arguments, the third is the buffer and the fourth its byte offset.
    for (u32 i = 0; i < n; ++i)
        if (records[i].call == d3d11::ContextCall::IASetVertexBuffers)
            bound.push_back({records[i].arguments[2], records[i].arguments[3]});
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[1].first, reinterpret_cast<u64>(dynamic.buffer.object));
    // A draw appends 3 vertices of 8 bytes, 24 in all, so the last block's offset plus 24 must be
    // the write position.
    EXPECT_EQ(bound[1].second + 24, dynamic.position);
    // Buffer and offset are compared as a pair: if the buffer grew in between, both draws may sit
    // at offset 0, but then in different buffers.
    EXPECT_NE(bound[0], bound[1]);
    device->resources->dealloc(cpu.resource);
}

TEST_F(D3D11Draws, variable_driven_states_bind_a_preview_and_leave_the_pass_block_alone) {
    D3DBlendBlock &block = *device->resources->shader(shader_handle())->passes[0]->blend;
    // A copy of the description and the state pointer from before the draws, to show afterwards
    // that neither was replaced.
    const D3D11_BLEND_DESC before = block.desc;
    ID3D11BlendState *const own = block.state;
    const float white[4] = {1, 1, 1, 1};
    const DrawConstants red_only(white, 0x1), all(white, 0xF);
    // Both masks go through the same pass in one execution. Were the first mask written into the
    // shared block, the second draw would start from a changed pass and the comparisons at the end
    // would fail.
    record_target(0);
    record_draw(draw_record(shader_handle(), 0, 1, 3, triangle_streams(), &red_only));
    record_target(1);
    record_draw(draw_record(shader_handle(), 0, 1, 3, triangle_streams(), &all));
    execute();
    // Mask 0x1 lets only red through; the other channels, alpha included, keep the zeros of the
    // clear, hence 0x000000FF from a white draw.
    for (u32 t : texels(0))
        EXPECT_EQ(t, 0x000000FFu) << std::hex << t;
    for (u32 t : texels(1))
        EXPECT_EQ(t, 0xFFFFFFFFu) << std::hex << t;
    EXPECT_EQ(memcmp(&block.desc, &before, sizeof before), 0);
    EXPECT_EQ(block.state, own);
}

TEST_F(D3D11Draws, primitive_tables_give_the_topology_and_the_counts_drawn) {
    const float red[4] = {1, 0, 0, 1};
    const DrawConstants constants(red);
    struct Case {
        u32 type, primitives;
        bool indexed;
        // first_count is the first argument of the logged draw: vertices for Draw, indices for
        // DrawIndexed.
        u32 topology_calls, draws, indexed_draws, first_count;
    };
    // Each case runs on a fresh context, so the topology is always set once but for count 0.
    const Case cases[] = {
        {0, 0, false, 0, 0, 0, 0},  // no primitives: state only
        {0, 1, false, 1, 1, 0, 3},  // a triangle list of its own vertex count
        {2, 10, true, 1, 0, 1, 12}, // a strip of 10: 10 + 2 indices
        {0, 10, true, 1, 0, 1, 30}, // a list of 10: 30 indices
        {1, 2, true, 1, 0, 1, 4},   // lines: 2 per primitive
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", primitives " << c.primitives);
        // Makes the context forget the state it believes is set, so shader and topology are sent
        // again in each case. Without it a later case with an unchanged topology would count 0
        // calls.
        device->render_context->reset();
        // Counts would otherwise add up from case to case.
        d3d11::reset_call_counts(device->immediate);
        d3d11::log_calls(device->immediate, true);
        std::vector<std::pair<u32, u32>> streams = triangle_streams();
        if (c.indexed) streams.push_back({RenderResource::INDEX_BUFFER, indices.resource.handle});
        record_target(0);
        // The vertex count is 3 in every case. The draw without indices uses it as it stands,
        // while the indexed ones derive their count from type and primitives.
        record_draw(draw_record(shader_handle(), c.type, c.primitives, 3, streams, &constants));
        execute();
        // Also expected for the case with no primitives: the pass is bound even though nothing is
        // drawn.
        EXPECT_EQ(calls(d3d11::ContextCall::PSSetShader), 1u);
        EXPECT_EQ(calls(d3d11::ContextCall::IASetPrimitiveTopology), c.topology_calls);
        EXPECT_EQ(calls(d3d11::ContextCall::Draw), c.draws);
        EXPECT_EQ(calls(d3d11::ContextCall::DrawIndexed), c.indexed_draws);
        const d3d11::CallRecord *records = nullptr;
        const u32 n = d3d11::call_log(device->immediate, &records);
        // With no primitives there is no draw in the log and nothing is compared; the counts above
        // cover that case.
        for (u32 i = 0; i < n; ++i)
            if (records[i].call == d3d11::ContextCall::Draw ||
                records[i].call == d3d11::ContextCall::DrawIndexed)
                EXPECT_EQ(records[i].arguments[0], c.first_count);
    }
}

TEST_F(D3D11Draws, a_draw_without_an_input_layout_is_skipped_and_the_next_one_draws) {
    const float red[4] = {1, 0, 0, 1};
    const DrawConstants constants(red);
    record_target(0);
    // A declaration handle naming no declaration gives no input layout.
    record_draw(
        draw_record(shader_handle(), 0, 1, 3,
                    {{RenderResource::VERTEX_BUFFER, vertices.resource.handle},
                     {RenderResource::VERTEX_DESCRIPTION, handle(RenderResource::VERTEX_DESCRIPTION, 599)}},
                    &constants));
    execute();
    // The target was still set and cleared, so the zeros below come from the clear and show that
    // only the draw was dropped.
    EXPECT_EQ(calls(d3d11::ContextCall::Draw), 0u);
    for (u32 t : texels(0))
        EXPECT_EQ(t, 0u) << std::hex << t;
    // The target bound by the skipped frame is still in force and is not recorded again. The count
    // below is a running one, 0 before and 1 after.
    record_draw(draw_record(shader_handle(), 0, 1, 3, triangle_streams(), &constants));
    execute();
    EXPECT_EQ(calls(d3d11::ContextCall::Draw), 1u);
    // The layout made during the execution went to its declaration afterwards.
    const D3DVertexDeclaration &d = *device->resources->vertex_declaration(declaration.resource.handle);
    EXPECT_EQ(d.layouts.size(), 1u);
    EXPECT_TRUE(device->render_context->execution_layouts.empty());
}

// A mesh whose vertex streams lack what the pass's vertex program reads: the device refuses the
// input layout, the draw is skipped, and the error names the draw (material, mesh, unit, shader,
// pass) and the device's answer, once for the pair rather than at every draw.
TEST_F(D3D11Draws, a_refused_input_layout_is_an_error_naming_the_draw_once) {
    const std::string material = "materials/odd", mesh = "odd_mesh", unit = "units/odd";
    // The record carries hashes only; remembering the names lets the error message turn them back
    // into text.
    for (const std::string *n : {&material, &mesh, &unit})
        id_names::remember(n->c_str(), u32(n->size()));
    D3DResourceManager &m = *device->resources;
    VertexDescription texcoords = {}; // the program reads POSITION
    texcoords.resource = {RenderResource::VERTEX_DESCRIPTION,
                          handle(RenderResource::VERTEX_DESCRIPTION, 530)};
    texcoords.elements[0] = {4, 1, 0, 0, 0, {}};
    texcoords.element_count = 1;
    m.alloc(texcoords.resource, nullptr);
    const float red[4] = {1, 0, 0, 1};
    const DrawConstants constants(red);
    std::vector<u8> r = draw_record(shader_handle(), 0, 1, 3,
                                    {{RenderResource::VERTEX_BUFFER, vertices.resource.handle},
                                     {RenderResource::VERTEX_DESCRIPTION, texcoords.resource.handle}},
                                    &constants);
    // Hashes must match in width what the record stores: 64 bits for the unit, 32 for mesh and
    // material. draw_record left all three fields zero.
    const u64 unit_id = IdString64(unit.c_str()).id();
    const u32 mesh_id = IdString32(mesh.c_str()).id(), material_id = IdString32(material.c_str()).id();
    memcpy(r.data() + DRAW_RESOURCE_TAG, &unit_id, 8);
    memcpy(r.data() + DRAW_OBJECT_TAG, &mesh_id, 4);
    memcpy(r.data() + DRAW_BATCH_TAG, &material_id, 4);
    PrintedErrorContext printed;
    // In place before the first execution, so that it collects the messages of both frames.
    CapturedLog log;
    // Two identical frames: a message repeated at every draw would turn up twice.
    for (u32 frame = 0; frame < 2; ++frame) {
        record_target(0);
        record_draw(r);
        execute();
    }
    EXPECT_EQ(calls(d3d11::ContextCall::Draw), 0u);
    const std::string shader = std::string("Shader:\t") + IdString32(u32(0x5AD3)).to_string();
    for (const std::string &entry :
         {std::string("Failed creating input layout! HRESULT: 2147942487=E_INVALIDARG"),
          "Material:\t" + material, "Mesh:\t" + mesh, "Resource:\t" + unit, shader,
          std::string("Shader pass:\t0")})
        EXPECT_TRUE(log.contains(entry)) << entry << "\n" << log.text;
    const std::string once = "Failed creating input layout!";
    // The first and the last occurrence coincide only if the text appears once. Both searches
    // would also agree if it were absent, but the loop above has already found it.
    EXPECT_EQ(log.text.find(once), log.text.rfind(once)) << log.text;
    m.dealloc(texcoords.resource);
}

TEST_F(D3D11Draws, texture_variables_bind_targets_their_copies_other_levels_or_nothing) {
    const float green[4] = {0, 1, 0, 1};
    const DrawConstants paint(green);
    for (RenderTargetDescription &t : targets) {
        t.clear_color[0] = 1.0f; // red
        t.clear_color[3] = 1.0f;
    }
    // The green that paint draws, with full alpha. A copied texel must equal it in all four
    // channels.
    const u32 painted = 0xFF00FF00u;

    // Target 1 holds green; drawing into target 0 with it sampled copies green over.
    record_target(1);
    record_draw(draw_record(shader_handle(), 0, 1, 3, triangle_streams(), &paint));
    record_target(0);
    // The sampling shader has no variable for the colour, so only the texture handle in this block
    // counts; the colour merely satisfies the constructor.
    DrawConstants from_one(green);
    record_draw(draw_record(sampling_handle(), 0, 1, 3, triangle_streams(),
                            &from_one.texture(targets[1].resource.handle)));
    execute();
    for (u32 t : texels(0))
        EXPECT_EQ(t, painted) << std::hex << t;

    // A handle of none binds no view: the draw writes zeros.
    record_target(0);
    DrawConstants nothing(green);
    record_draw(draw_record(sampling_handle(), 0, 1, 3, triangle_streams(), &nothing.texture(0xFFFFFFFF)));
    execute();
    for (u32 t : texels(0))
        EXPECT_EQ(t, 0u) << std::hex << t;

    // The target being drawn to is sampled through this frame's copy: it keeps its own pixels.
    record_target(1, 0, false);
    // D3D11 replaces a view of a resource bound for output by null, so binding the target's own
    // view would give zeros. Green in the result therefore means that a copy was read.
    DrawConstants itself(green);
    record_draw(draw_record(sampling_handle(), 0, 1, 3, triangle_streams(),
                            &itself.texture(targets[1].resource.handle)));
    execute();
    for (u32 t : texels(1))
        EXPECT_EQ(t, painted) << std::hex << t;

    // Mip 1 bound, sampled with subresource {0, 0}: mip 0's own view, so that a chain can be
    // built level by level. (The layer reads any view of a bound target as null, whatever the
    // level, so the view is checked rather than the pixels.)
    record_target(2, 1);
    // The target has two levels: level 1 is bound for output while the variable names the same
    // target for reading.
    DrawConstants level(green);
    record_draw(draw_record(sampling_handle(), 0, 1, 3, triangle_streams(),
                            &level.texture(targets[2].resource.handle)));
    d3d11::log_calls(device->immediate, true);
    execute();
    const D3DRenderTarget &chain = *device->resources->render_target(targets[2].resource.handle);
    const d3d11::CallRecord *records = nullptr;
    const u32 n = d3d11::call_log(device->immediate, &records);
    std::vector<u64> bound;
    // The third logged argument is the view, kept as a number and compared with the pointer of the
    // expected view below.
    for (u32 i = 0; i < n; ++i)
        if (records[i].call == d3d11::ContextCall::PSSetShaderResources)
            bound.push_back(records[i].arguments[2]);
    // Guards the call to back() on the list, which would be undefined if no view had been bound.
    ASSERT_FALSE(bound.empty());
    EXPECT_EQ(bound.back(), reinterpret_cast<u64>(chain.mip_views[0].object));
}

TEST_F(D3D11Draws, a_constant_buffer_variable_of_kind_1_copies_from_its_pointer) {
    // The shader's variable table is read at draw time: the colour buffer's variable turns kind 1.
    object.object.description.contexts[0].kind = 1;
    static const float blue[4] = {0, 0, 1, 1};
    // Red at the usual place in the block. If the source were still taken as an offset, the target
    // would come out red instead of blue.
    const float unused[4] = {1, 0, 0, 1};
    DrawConstants constants(unused);
    // The block stores just the address, so the array has to stay alive until the execution has
    // copied from it.
    const u64 pointer = reinterpret_cast<u64>(blue);
    memcpy(constants.bytes + 8, &pointer, 8);
    record_target(0);
    record_draw(draw_record(shader_handle(), 0, 1, 3, triangle_streams(), &constants));
    execute();
    for (u32 t : texels(0))
        EXPECT_EQ(t, 0xFFFF0000u) << std::hex << t;
}

TEST_F(D3D11Draws, the_pass_selection_mode_picks_the_pass_from_the_high_or_the_low_key_bits) {
    // Pass 1 writes red only; pass 0 everything.
    TestPasses two;
    // Both passes use the same programs and differ only in the write mask, so a texel tells which
    // pass ran: white for pass 0, red alone for pass 1.
    for (u32 i = 0; i < 2; ++i) {
        ShaderPassProgram &p = two.add_pass();
        TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, assembled(POSITION_VS));
        TestPasses::add_program(p, ShaderPassProgram::STAGE_PIXEL, 0, assembled(CONSTANT_PS))
            .constant_buffers.push_back({{COLOUR_BUFFER_NAME, 0, 16, 0, 0}});
        p.states.push_back({1, 0, D3D11_CULL_NONE, 0});
        // The second field is 0 here, so the mask is a plain value and no shader variable is
        // involved.
        p.states.push_back({94, 0, i ? 0x1u : 0xFu, 0});
    }
    const float white[4] = {1, 1, 1, 1};
    const DrawConstants constants(white);
    struct Case {
        u32 mode;
        u64 key;
        u32 texel;
    };
    // Mode 1 reads the pass from bit 52 and up, mode 0 from the lowest bits. Each key is tried in
    // both modes: 1 << 52 gives pass 1 in mode 1 but pass 0 in mode 0, and a key of 1 the other
    // way round.
    const Case cases[] = {{1, u64(1) << 52, 0x000000FFu},
                          {1, 1, 0xFFFFFFFFu},
                          {0, u64(1) << 52, 0xFFFFFFFFu},
                          {0, 1, 0x000000FFu}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", key " << std::hex << c.key);
        TestShaderObject shader(handle(RenderResource::SHADER, 540), two);
        shader.object.description.contexts.push_back({COLOUR_BUFFER_NAME, 0, 0, 0});
        // Set before alloc, which carries the mode over into the device's shader, as the check
        // below confirms.
        shader.object.description.pass_key_mode = c.mode;
        device->resources->alloc(shader.object.resource, nullptr);
        EXPECT_EQ(device->resources->shader(shader.object.resource.handle)->pass_selection, c.mode);
        // Target and clear run in an execution of their own, so the one with the key under test
        // contains nothing but the draw.
        record_target(0);
        execute();
        record_draw(draw_record(shader.object.resource.handle, 0, 1, 3, triangle_streams(), &constants));
        execute(c.key);
        for (u32 t : texels(0))
            EXPECT_EQ(t, c.texel) << std::hex << t;
        device->resources->dealloc(shader.object.resource);
        // As update_resources does before releases: the next shader may reuse the pass's memory.
        device->render_context->reset();
    }
}

TEST_F(D3D11Draws, a_compute_pass_dispatches_its_group_counts_whatever_the_primitive_count) {
    TestPasses compute;
    TestPasses::add_program(compute.add_pass(), ShaderPassProgram::STAGE_COMPUTE, 0,
                            assembled("cs_5_0\ndcl_thread_group 1, 1, 1\nret\n"));
    TestShaderObject shader(handle(RenderResource::SHADER, 541), compute);
    device->resources->alloc(shader.object.resource, nullptr);
    // No primitives, streams or constants: a graphics draw with these counts would issue nothing,
    // so a dispatch shows that compute passes don't look at them.
    std::vector<u8> r = draw_record(shader.object.resource.handle, 0, 0, 0, {}, nullptr);
    // Three different numbers, so that swapped arguments would be noticed.
    const u32 groups[3] = {2, 3, 4};
    memcpy(r.data() + DRAW_GROUP_COUNT, groups, sizeof groups);
    record_draw(r);
    d3d11::log_calls(device->immediate, true);
    execute();
    const d3d11::CallRecord *records = nullptr;
    const u32 n = d3d11::call_log(device->immediate, &records);
    u32 dispatches = 0;
    for (u32 i = 0; i < n; ++i) {
        if (records[i].call != d3d11::ContextCall::Dispatch) continue;
        ++dispatches;
        EXPECT_EQ(records[i].arguments[0], 2u);
        EXPECT_EQ(records[i].arguments[1], 3u);
        EXPECT_EQ(records[i].arguments[2], 4u);
    }
    EXPECT_EQ(dispatches, 1u);
    EXPECT_EQ(calls(d3d11::ContextCall::CSSetShader), 1u);
    device->resources->dealloc(shader.object.resource);
    // The context may still remember the released shader's pass, so its state is dropped before
    // anything else runs.
    device->render_context->reset();
}

// The clustered material reads the light lists with structured loads: a raw buffer is read at
// element 1, byte 4 and element 2, byte 0 into red and green, for buffers of 8- and 12-byte
// elements made with their data and rewritten for three frames (a dynamic one's each discard
// takes fresh upload memory, at a place no multiple of 12 unless the layer makes it so), and one
// whose size is no multiple of its element.
TEST_F(D3D11Draws, a_raw_buffer_is_read_by_structured_loads_at_its_elements_stride) {
    const struct {
        u32 element_format, stride, mode, size;
    } cases[] = {{3, 8, 0, 24}, {3, 8, 1, 24}, {3, 8, 0, 20}, {4, 12, 0, 36}, {4, 12, 1, 36}};
    // In the third case 20 bytes hold two and a half 8-byte elements. Element 2 starts at byte 16
    // and its first word is still inside, so a view limited to the two complete elements would
    // lose the green value.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.stride << "-byte elements, mode " << c.mode << ", " << c.size << " bytes");
        TestPasses structured;
        ShaderPassProgram &p = structured.add_pass();
        TestPasses::add_program(p, ShaderPassProgram::STAGE_VERTEX, 0, assembled(POSITION_VS));
        // The stride is part of the shader's declaration, so the program is put together anew for
        // each case. Blue and alpha are written as 1, which gives the constant 0xFFFF in the upper
        // half of the texel.
        const std::string ps_source = "ps_5_0\ndcl_resource_structured t0, " + std::to_string(c.stride) + R"(
dcl_output o0.xyzw
dcl_temps 1
ld_structured r0.x, l(1), l(4), t0.xxxx
ld_structured r0.y, l(2), l(0), t0.xxxx
mov o0.xy, r0.xyxx
mov o0.zw, l(0.0, 0.0, 1.0, 1.0)
ret
)";
        ShaderStageProgram &ps =
            TestPasses::add_program(p, ShaderPassProgram::STAGE_PIXEL, 0, assembled(ps_source.c_str()));
        ps.resources.push_back({{TEXTURE_NAME, 0, 0, 0, 0}});
        p.states.push_back({1, 0, D3D11_CULL_NONE, 0});
        TestShaderObject shader(handle(RenderResource::SHADER, 545), structured);
        shader.object.description.contexts.push_back({TEXTURE_NAME, 3, TEXTURE_AT, 0});
        device->resources->alloc(shader.object.resource, nullptr);

        RawBufferDescription r = {};
        r.resource = {RenderResource::RAW_BUFFER, handle(RenderResource::RAW_BUFFER, 546)};
        r.size = c.size;
        r.element_format = c.element_format;
        r.update_mode = c.mode;
        for (u32 frame = 0; frame < 3; ++frame) {
            // Nine words make 36 bytes, the largest case; the smaller buffers take the front part.
            float words[9];
            // Divided by 255, a word lands in an 8-bit channel as exactly 16 * k + 4 * frame.
            // Neighbouring words differ, which exposes a wrong stride, and frames differ, which
            // exposes stale data. The highest value is 16 * 8 + 4 * 2 = 136, within a byte.
            for (u32 k = 0; k < 9; ++k)
                words[k] = float(16 * k + 4 * frame) / 255.0f;
            // The first frame creates the buffer with its data; the later ones rewrite it under
            // the same handle, whatever its mode.
            if (frame == 0)
                device->resources->alloc(r.resource, words);
            else
                device->resources->update(*device->render_context, r.resource, words);
            record_target(0);
            const float black[4] = {0, 0, 0, 1};
            DrawConstants reading(black);
            record_draw(draw_record(shader.object.resource.handle, 0, 1, 3, triangle_streams(),
                                    &reading.texture(r.resource.handle)));
            execute();
            // The word index is the byte offset divided by 4. For a stride of 8, red is word 3 and
            // green word 4, giving 48 and 64 in frame 0; for 12 they are words 4 and 6, giving 64
            // and 96.
            const u32 red = 16 * ((c.stride + 4) / 4) + 4 * frame,
                      green = 16 * (2 * c.stride / 4) + 4 * frame;
            for (u32 t : texels(0))
                EXPECT_EQ(t, 0xFFFF0000u | green << 8 | red) << std::hex << t << " in frame " << frame;
        }
        device->resources->dealloc(r.resource);
        device->resources->dealloc(shader.object.resource);
    }
}

// A single triangle draw carrying a merge identity. The identity is the caller's choice and is not
// derived from shader or streams, so draws given the same one should differ only in their
// constants.
std::vector<u8> merged_draw(u32 shader, u64 identity, const DrawConstants &constants,
                            const std::vector<std::pair<u32, u32>> &streams) {
    std::vector<u8> r = draw_record(shader, 0, 1, 3, streams, &constants);
    memcpy(r.data() + DRAW_MERGE_HASH, &identity, 8);
    return r;
}

// Reading past the end gives 0 instead of touching foreign memory. A buffer that is too short
// therefore fails the checks for non-zero values, but would satisfy a check for 0.
float float_at(const std::vector<u8> &bytes, u32 at) {
    float f = 0;
    if (at + 4 <= bytes.size()) memcpy(&f, bytes.data() + at, 4);
    return f;
}

TEST_F(D3D11Draws, batchable_draws_merge_by_identity_into_instanced_draws_of_padded_groups) {
    // Changed on the device's pass after the shader was allocated; the draws below pick it up from
    // there.
    D3DPassInstancing &instancing = pass().instancing;
    // A 20-byte instance: the colour and 4 bytes the copy leaves zero.
    instancing.variables.push_back({0, 0, 0, 16});
    instancing.stride = 20;
    instancing.handle_offset = INSTANCE_HANDLE_AT;
    instancing.first_instance_variable = 0;
    instancing.first_instance_member = 12; // the colour's alpha
    // Bit 27 of the sort key marks a draw as batchable.
    const u64 key = u64(1) << 27;
    // The red value numbers the draws, so the order of the instances can be read from the buffer.
    const float c1[4] = {1, 0, 0, 0}, c2[4] = {2, 0, 0, 0}, c3[4] = {3, 0, 0, 0}, c4[4] = {4, 0, 0, 0};
    const DrawConstants d1(c1), d2(c2), d3(c3), d4(c4);
    const auto streams = triangle_streams();
    // Executed on its own before logging starts, which leaves the batch run with draws alone.
    record_target(0);
    execute();
    d3d11::log_calls(device->immediate, true);
    // The third draw of identity 0xA comes after the one of 0xB, so merging has to go by identity
    // and not just by neighbouring entries.
    execute_entries({{key, merged_draw(shader_handle(), 0xA, d1, streams)},
                     {key, merged_draw(shader_handle(), 0xA, d2, streams)},
                     {key, merged_draw(shader_handle(), 0xB, d4, streams)},
                     {key, merged_draw(shader_handle(), 0xA, d3, streams)}});

    // Group A: one draw of three instances headed by the last queued; group B a single draw.
    const auto draws = logged_draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].first, "DrawInstanced");
    EXPECT_EQ(draws[0].second, 3u);
    EXPECT_EQ(draws[1].first, "Draw");

    InstanceMergeBatch &batch = device->render_context->batch;
    // The batch has been drawn by the time execute returns; nothing waits for a later frame.
    EXPECT_TRUE(batch.queued.empty());
    const D3DRawBuffer *buffer = device->resources->raw_buffer(batch.instance_buffer.resource.handle);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->resource, nullptr);
    const std::vector<u8> bytes = read_bytes(buffer->resource->resource);
    // Head first: 3, 2, 1 at 20-byte steps; group B starts on the next 16-byte element (64).
    EXPECT_EQ(float_at(bytes, 0), 3.0f);
    EXPECT_EQ(float_at(bytes, 20), 2.0f);
    EXPECT_EQ(float_at(bytes, 40), 1.0f);
    // Byte 56 is 40 + 16, just past the colour of the third instance.
    EXPECT_EQ(float_at(bytes, 56), 0.0f); // the stride's tail stays zero
    EXPECT_EQ(float_at(bytes, 64), 4.0f);
}

// A serial dispatch hands the batchable draws to the merger: its jobs, inline or on workers,
// gather what the context's own batch would, and the frame draws the same instanced groups.
TEST_F(D3D11Draws, the_mergers_batches_draw_the_groups_the_contexts_batch_draws) {
    D3DPassInstancing &instancing = pass().instancing;
    instancing.variables.push_back({0, 0, 0, 16});
    // The same 20-byte stride as for the context's own batch, so that the offsets can be worked
    // out in the same way.
    instancing.stride = 20;
    instancing.handle_offset = INSTANCE_HANDLE_AT;
    const u64 key = u64(1) << 27;
    const float c1[4] = {1, 0, 0, 0}, c2[4] = {2, 0, 0, 0}, c3[4] = {3, 0, 0, 0};
    const DrawConstants d1(c1), d2(c2), d3(c3);
    const auto streams = triangle_streams();
    InstanceMerger &merger = *device->merger;
    // Declared before the pool, which is built on it and therefore goes away first.
    ThreadManager threads(memory_globals::default_allocator(), "main");
    ThreadPool pool(2, threads);
    // Null makes the merger run its jobs on the calling thread. Both rounds must give the same
    // groups and bytes.
    for (ThreadPool *workers : {static_cast<ThreadPool *>(nullptr), &pool}) {
        SCOPED_TRACE(workers ? "on workers" : "inline");
        merger.pool = workers;
        record_target(0);
        execute();
        d3d11::log_calls(device->immediate, true);
        auto add = [&](const std::vector<u8> &r) {
            const u32 at = recording.stream.size;
            record_draw(r);
            // The entries go into the context's own list this time, because the dispatch collects
            // them from the contexts it is given.
            recording.entries.push_back(
                {key, &recording.stream, at, recording.stream.size - at, COMMAND_ENTRY_DRAW});
        };
        add(merged_draw(shader_handle(), 0xA, d1, streams));
        add(merged_draw(shader_handle(), 0xA, d2, streams));
        add(merged_draw(shader_handle(), 0xB, d3, streams));
        RenderContext *const list[1] = {&recording};
        device->dispatch_render_contexts(1, list);
        recording.reset();

        const auto draws = logged_draws();
        d3d11::log_calls(device->immediate, false);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].first, "DrawInstanced");
        EXPECT_EQ(draws[0].second, 2u);
        EXPECT_EQ(draws[1].first, "Draw");
        EXPECT_TRUE(merger.queue.empty());
        EXPECT_EQ(merger.total, 1u) << "group B holds a single instance";
        EXPECT_TRUE(device->render_context->batch.queued.empty()) << "the context's own batch took nothing";
        // The node that did the work is back on the free list, and its batch still names the
        // instance buffer, which is how the bytes can be read after the frame.
        ASSERT_EQ(merger.free_nodes.size(), 1u);
        const InstanceMergeBatch &batch = *merger.free_nodes[0]->batch;
        const D3DRawBuffer *buffer = device->resources->raw_buffer(batch.instance_buffer.resource.handle);
        ASSERT_NE(buffer, nullptr);
        const std::vector<u8> bytes = read_bytes(buffer->resource->resource);
        EXPECT_EQ(float_at(bytes, 0), 2.0f);
        EXPECT_EQ(float_at(bytes, 20), 1.0f);
        // Two instances of 20 bytes end at 40, and the next group starts at the following multiple
        // of 16, which is 48.
        EXPECT_EQ(float_at(bytes, 48), 3.0f);
    }
    // The pool is local to this test, so the merger must not keep its address.
    merger.pool = nullptr;
}

TEST_F(D3D11Draws, a_merged_64_byte_variable_arrives_transposed) {
    D3DPassInstancing &instancing = pass().instancing;
    // In these entries the third field is the place in the instance and the fourth the size: the
    // matrix takes bytes 0 to 63, the single row bytes 64 to 79, which makes up the stride of 80.
    instancing.variables.push_back({0, 0, 0, 64});
    instancing.variables.push_back({0, 0, 64, 16}); // the first row again, as it is
    instancing.stride = 80;
    const float none[4] = {};
    DrawConstants constants(none);
    float matrix[16];
    for (u32 i = 0; i < 16; ++i)
        matrix[i] = float(i);
    // This runs over the mask and the handles behind the colour as well. That does no harm here,
    // as the test looks at the instance bytes and not at pixels.
    memcpy(constants.bytes + COLOUR_AT, matrix, sizeof matrix);
    // A single draw goes through the instance buffer too, so no second one is needed to see the
    // layout.
    execute_entries({{u64(1) << 27, merged_draw(shader_handle(), 0xC, constants, triangle_streams())}});
    const InstanceMergeBatch &batch = device->render_context->batch;
    const D3DRawBuffer *buffer = device->resources->raw_buffer(batch.instance_buffer.resource.handle);
    ASSERT_NE(buffer, nullptr);
    const std::vector<u8> bytes = read_bytes(buffer->resource->resource);
    // Source element 4 * c + r ends up in row r, column c: row 0 becomes 0, 4, 8, 12 where the
    // source had 0, 1, 2, 3.
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_EQ(float_at(bytes, 16 * r + 4 * c), float(4 * c + r)) << r << ", " << c;
    // The 16-byte variable reads the same source bytes but is copied as it is, which shows that
    // the transposition depends on the size.
    for (u32 c = 0; c < 4; ++c)
        EXPECT_EQ(float_at(bytes, 64 + 4 * c), float(c));
}

TEST_F(D3D11Draws, dispatch_sorts_all_contexts_entries_and_keeps_the_given_order_for_equal_keys) {
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    const DrawConstants reds(red), blues(blue);
    // Run with both colour orders, so that the result follows the order of the contexts and not
    // some property of the records.
    for (const bool blue_last : {true, false}) {
        SCOPED_TRACE(blue_last ? "blue passed last" : "red passed last");
        Allocator &a = memory_globals::default_allocator();
        RenderContext first(a, nullptr), second(a, nullptr), setup(a, nullptr);
        auto add = [](RenderContext &c, u64 key, const std::vector<u8> &r) {
            const u32 at = c.stream.size;
            memcpy(c.stream.write(RENDER_COMMAND_DRAW, u32(r.size()), 16), r.data(), r.size());
            c.entries.push_back({key, &c.stream, at, c.stream.size - at, COMMAND_ENTRY_DRAW});
        };
        // Both draws have key 8 and cover the whole target, so the colour left at the end is that
        // of the draw executed last.
        add(first, 8, draw_record(shader_handle(), 0, 1, 3, triangle_streams(), blue_last ? &reds : &blues));
        add(second, 8, draw_record(shader_handle(), 0, 1, 3, triangle_streams(), blue_last ? &blues : &reds));
        // The target comes last in the list but first by key.
        const u32 set[5] = {0, targets[0].resource.handle, 0, 0, 0};
        memcpy(setup.stream.write(RENDER_COMMAND_SET_RENDER_TARGET, sizeof set, 4), set, sizeof set);
        setup.entries.push_back({0, &setup.stream, 0, setup.stream.size, COMMAND_ENTRY_RANGE});
        RenderContext *const contexts[3] = {&first, &second, &setup};
        // Sorting moves the target's entry, key 0, ahead of the draws. Among the equal keys the
        // second context's draw must stay behind the first's, so its colour wins.
        device->dispatch_render_contexts(3, contexts);
        for (u32 t : texels(0))
            EXPECT_EQ(t, blue_last ? 0xFFFF0000u : 0xFF0000FFu) << std::hex << t;
    }
}

TEST_F(D3D11Draws, a_sorted_frame_gives_the_pixels_of_the_same_draws_written_by_hand) {
    // Two passes, a render-target change, a target read as a texture and a batchable group that
    // writes blue only, recorded out of order and sorted.
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    // The second block writes blue only, through mask 0x4, so that it adds to what is already in
    // the target instead of replacing it.
    const DrawConstants paint(red), tint(blue, 0x4);
    DrawConstants read(red);
    read.texture(targets[0].resource.handle);
    const u64 batch = u64(1) << 27;
    std::vector<CommandEntry> entries;
    auto streams = triangle_streams();
    // Recorded back to front. Once sorted: clear target 0, paint it red, clear target 1, copy
    // target 0 into it, then add blue with the two merged draws.
    record_draw(merged_draw(shader_handle(), 0xD, tint, streams));
    // The step number sits above the lowest three bits, which stay zero because a shader may take
    // its pass from them.
    close_entry((4u << 3) | batch, entries);
    record_draw(merged_draw(shader_handle(), 0xD, tint, streams));
    close_entry((4u << 3) | batch, entries);
    record_draw(draw_record(sampling_handle(), 0, 1, 3, streams, &read));
    close_entry(3u << 3, entries);
    record_target(1);
    close_entry(2u << 3, entries);
    record_draw(draw_record(shader_handle(), 0, 1, 3, streams, &paint));
    close_entry(1u << 3, entries);
    record_target(0);
    close_entry(0, entries);
    {
        // Declared before the array that allocates from it, so that the array is destroyed first.
        TempAllocator temp;
        Array<CommandEntry> sorted(temp);
        for (const CommandEntry &e : entries)
            sorted.push_back(e);
        radix_sort_commands(sorted, &temp);
        device->render_context->execute(sorted.size(), sorted.data());
    }
    recording.reset();
    // Read now, since the drawing by hand goes into the same two targets.
    const std::vector<u32> ours[2] = {texels(0), texels(1)};

    // The same by hand on the layer, into the same targets cleared again.
    D3DResourceManager &m = *device->resources;
    ID3D11DeviceContext *c = device->immediate;
    // Drops the context's idea of the current state before the calls below change it behind its
    // back.
    device->render_context->reset();
    D3DRenderTarget &a = *m.render_target(targets[0].resource.handle),
                    &b = *m.render_target(targets[1].resource.handle);
    const FLOAT none[4] = {};
    c->ClearRenderTargetView(a.target_views[0].object, none);
    c->ClearRenderTargetView(b.target_views[0].object, none);
    // The hand-written part reuses the device's own shader objects, so a difference in pixels can
    // only come from state, bindings or order.
    D3DShaderPass &colour = pass(), &load = *m.shader(sampling_handle())->passes[0];
    D3DVertexDeclaration &d = *m.vertex_declaration(declaration.resource.handle);
    // Taken from the resource manager's cache and given back at the end with release_input_layout.
    ID3D11InputLayout *layout =
        m.get_input_layout({colour.stages[D3DShaderPass::VERTEX], d.elements.data(), d.elements.size()});
    ID3D11Buffer *vb =
        static_cast<ID3D11Buffer *>(m.vertex_buffer(vertices.resource.handle)->resource->resource);
    const UINT stride = 8, offset = 0;
    c->IASetInputLayout(layout);
    c->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const D3D11_VIEWPORT viewport = {0, 0, 4, 4, 0, 1};
    const D3D11_RECT scissor = {0, 0, 4, 4};
    c->RSSetViewports(1, &viewport);
    c->RSSetScissorRects(1, &scissor);
    D3D11_RASTERIZER_DESC rd = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};
    ID3D11RasterizerState *rasterizer = nullptr;
    ASSERT_EQ(device->device->CreateRasterizerState(&rd, &rasterizer), S_OK);
    c->RSSetState(rasterizer);
    // The colours go straight into buffers of 16 bytes, created with their data, in place of the
    // constants the render context would copy per draw.
    D3D11_BUFFER_DESC cd = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    ID3D11Buffer *cb[2] = {};
    const D3D11_SUBRESOURCE_DATA red_data = {red, 0, 0}, blue_data = {blue, 0, 0};
    ASSERT_EQ(device->device->CreateBuffer(&cd, &red_data, &cb[0]), S_OK);
    ASSERT_EQ(device->device->CreateBuffer(&cd, &blue_data, &cb[1]), S_OK);
    // Blending stays disabled, but the blend enumerations have no member with value 0, so the
    // zeroed fields are given valid ones. What matters is the write mask, the same 0x4 as in tint.
    D3D11_BLEND_DESC bd = {};
    bd.RenderTarget[0].SrcBlend = bd.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    bd.RenderTarget[0].DestBlend = bd.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
    bd.RenderTarget[0].BlendOp = bd.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    bd.RenderTarget[0].RenderTargetWriteMask = 0x4;
    ID3D11BlendState *blue_only = nullptr;
    ASSERT_EQ(device->device->CreateBlendState(&bd, &blue_only), S_OK);
    auto vs = static_cast<ID3D11VertexShader *>(colour.stages[D3DShaderPass::VERTEX]->shader);
    c->VSSetShader(vs, nullptr, 0);

    ID3D11RenderTargetView *rtv = a.target_views[0].object;
    c->OMSetRenderTargets(1, &rtv, nullptr);
    c->PSSetShader(static_cast<ID3D11PixelShader *>(colour.stages[D3DShaderPass::PIXEL]->shader), nullptr, 0);
    c->PSSetConstantBuffers(0, 1, &cb[0]);
    c->Draw(3, 0);
    // The target has to change before target 0's view is bound for reading: while target 0 is
    // still bound for output, D3D11 would put null in the slot and the copy would read zeros.
    rtv = b.target_views[0].object;
    c->OMSetRenderTargets(1, &rtv, nullptr);
    c->PSSetShader(static_cast<ID3D11PixelShader *>(load.stages[D3DShaderPass::PIXEL]->shader), nullptr, 0);
    ID3D11ShaderResourceView *srv = a.view.object;
    c->PSSetShaderResources(0, 1, &srv);
    c->Draw(3, 0);
    // Set only now, as the first two draws write all channels.
    c->OMSetBlendState(blue_only, nullptr, 0xFFFFFFFF);
    c->PSSetShader(static_cast<ID3D11PixelShader *>(colour.stages[D3DShaderPass::PIXEL]->shader), nullptr, 0);
    c->PSSetConstantBuffers(0, 1, &cb[1]);
    // Two instances stand for the two draws of identity 0xD, which the sorted frame merges.
    c->DrawInstanced(3, 2, 0, 0);
    // Unbinds everything, so the read-back and the releases below don't meet resources still in
    // use by the pipeline.
    c->ClearState();
    const std::vector<u32> by_hand[2] = {texels(0), texels(1)};
    EXPECT_EQ(ours[0], by_hand[0]);
    EXPECT_EQ(ours[1], by_hand[1]);
    // Two empty results would compare equal above, and the next check needs a first element.
    ASSERT_FALSE(ours[1].empty());
    EXPECT_EQ(ours[1][0], 0xFFFF00FFu) << std::hex << ours[1][0]; // red read back, blue written over
    blue_only->Release();
    cb[0]->Release();
    cb[1]->Release();
    rasterizer->Release();
    // Pairs with get_input_layout above; the layout belongs to the manager and is not released
    // directly.
    m.release_input_layout(layout);
}

} // namespace
} // namespace tarrowen::test
