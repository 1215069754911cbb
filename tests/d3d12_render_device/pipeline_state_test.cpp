/*
 * Tests how pipeline states are created, cached, saved and used to draw. The fixture assembles two
 * small shaders, wraps them in a pass record and registers it with the device's resource context
 * together with a vertex declaration. The tests then ask find_pipeline_state for pipelines under
 * keys of their own, because a key that was seen before returns the pipeline already cached for
 * it. They cover two threads missing the same key, a pass that cannot be used, the library file
 * written and read back, and a triangle whose pixels are checked.
 */
#include "d3d12/pipeline_library.h"
#include "d3d12_render_device/device/d3d12_render_target.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/pass_records.h"
#include "d3d12_render_device/shader/d3d12_pipeline_library_file.h"
#include "d3d12_render_device/shader/d3d12_pipeline_state.h"
#include "d3d12_render_device/shader/d3d12_root_signature.h"
#include "d3d12_render_device/shader/d3d12_shader_pass.h"
#include "dxbc/tpf_assembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarrowen {
namespace {

using test::PassRecords;
using Stage = ShaderPassProgram::Stage;

// The position passes through with w set to 1.0, so vertices are given directly in clip space and
// no constant buffer is needed.
const char *const PIPELINE_VS = R"(vs_5_0
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0)
ret
)";
const char *const RED_PS = R"(ps_5_0
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 0.0, 0.0, 1.0)
ret
)";

class PipelineStateTest : public test::D3D12DeviceFixture {
protected:
    void SetUp() override {
        D3D12DeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure must
        // be checked here before the device is used.
        if (HasFatalFailure()) return;
        Array<u8> vs(records.a), ps(records.a);
        char error[160];
        ASSERT_TRUE(dxbc::assemble(PIPELINE_VS, vs, error, sizeof error)) << error;
        ASSERT_TRUE(dxbc::assemble(RED_PS, ps, error, sizeof error)) << error;
        ShaderPassProgram &p = records.pass();
        // The record copies the bytecode, so the local arrays may go at the end of SetUp.
        records.stage(p, Stage::STAGE_VERTEX, vs);
        records.stage(p, Stage::STAGE_PIXEL, ps);
        // With culling off, the winding of the test's triangle does not matter.
        p.states.push_back({1, 0, D3D12_CULL_MODE_NONE, 0});
        p.states.push_back({10, 0, 0, 0}); // no depth
        context().alloc_shader(shader, records.list(), 0x5ade);

        // A handle carries the resource kind in the bits from 26 up and a number below them. The
        // fixture and the tests use different numbers, 6000, 6100 and 6200, for their resources.
        declaration.resource = {RenderResource::VERTEX_DESCRIPTION, (9u << 26) | 6100};
        declaration.element_count = 1;
        // One element, matching the single v0 input of the vertex shader.
        declaration.elements[0] = {0, 2, 0, 0, 0, {}}; // POSITION float3
        context().alloc(declaration.resource);
    }
    void TearDown() override {
        // After a SetUp that stopped early there may be nothing registered to give back.
        if (!device || !opened) return;
        context().dealloc(shader);
        context().dealloc(declaration.resource);
        load_pipeline_library(context(), nullptr); // nothing written at the suite's end
    }
    d3d12_resource_context &context() { return *device->resources; }
    // Returns the context's live pass, not a copy, so a test that changes a field affects the next
    // lookup and has to put it back.
    D3D12ShaderPass &pass() {
        return *static_cast<D3D12ShaderPass *>(
            context().shaders.records[context().entry(shader.handle)]->passes[0]);
    }
    d3d12_vertex_declaration *vertex_declaration() {
        return context().declarations.records[context().entry(declaration.resource.handle)];
    }
    // The key is passed in as given and is not computed from the other arguments, so two different
    // pipelines must never be asked for under one key.
    ID3D12PipelineState *find(u64 key, u32 compute = 0) {
        const u32 formats[1] = {DXGI_FORMAT_B8G8R8A8_UNORM};
        return find_pipeline_state(context(), key, pass(), vertex_declaration(),
                                   D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, 1, formats, DXGI_FORMAT_UNKNOWN,
                                   compute);
    }
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    static std::vector<u8> file(const std::string &path) {
        std::vector<u8> out;
        if (FILE *f = fopen(path.c_str(), "rb")) {
            // The value stays an int until after the test, since as a char the byte 0xFF could be
            // taken for EOF.
            int c;
            while ((c = fgetc(f)) != EOF)
                out.push_back(u8(c));
            fclose(f);
        }
        return out;
    }
    static void write(const std::string &path, const std::vector<u8> &bytes) {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The 24 bytes hold the version at 0, the size of the image that follows at 8 and the magic at
    // 16. Bytes 4 to 7 and 20 to 23 stay zero.
    static std::vector<u8> header(u32 version, u64 size, u32 magic) {
        std::vector<u8> h(24, 0);
        memcpy(h.data(), &version, 4);
        memcpy(h.data() + 8, &size, 8);
        memcpy(h.data() + 16, &magic, 4);
        return h;
    }

    // Members are destroyed after TearDown, so the pass records outlive the shader that was
    // registered from them.
    PassRecords records;
    RenderResource shader = {RenderResource::SHADER, (10u << 26) | 6000};
    VertexDescription declaration = {};
};

TEST_F(PipelineStateTest, a_key_missed_on_two_threads_is_created_once_and_both_maps_hold_it) {
    const u64 key = 0x1000000000000001ull;
    // The counter may already include pipelines from earlier lookups, so only its growth is
    // checked.
    const u32 created = context().pipelines->created;
    ID3D12PipelineState *seen[2] = {};
    std::thread a([&] { seen[0] = find(key); });
    std::thread b([&] { seen[1] = find(key); });
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    // Both threads may miss their own map at once, but the shared level lets only one of them
    // create the pipeline.
    EXPECT_EQ(context().pipelines->created, created + 1);
    u32 holding = 0;
    // The maps of the two finished threads are still listed in thread_caches. The main thread has
    // not looked the key up yet, so exactly two maps hold it.
    for (PipelineMap *m : context().thread_caches->pipeline_maps) {
        const u32 at = m->find(key);
        if (at != HASH_MAP_END && m->entries[at].value == seen[0]) ++holding;
    }
    EXPECT_EQ(holding, 2u);
    // The calling thread asks the shared level once, then its own map.
    EXPECT_EQ(find(key), seen[0]);
    EXPECT_EQ(context().pipelines->created, created + 1);
}

TEST_F(PipelineStateTest, a_pass_without_a_root_signature_gets_no_pipeline) {
    // The cleared flag alone makes the lookup refuse the pass: it returns null and logs the reason
    // instead of creating a pipeline.
    pass().usable = 0;
    EXPECT_EQ(find(0x1000000000000002ull), nullptr);
    EXPECT_TRUE(log->contains("Draw skipped: its shader pass has no root signature"));
    pass().usable = 1;
}

TEST_F(PipelineStateTest, shutdown_saves_the_names_of_the_run_behind_a_checked_header) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/pipeline_library_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/shader_cache.pipe_lib";
    struct Case {
        const char *what;
        std::vector<u8> contents; // empty: no file
    };
    // The header announces 1000 bytes, but a file of 100 has only 76 after the 24 of the header.
    std::vector<u8> too_long = header(1, 1000, 0xBEEFC0DE);
    too_long.resize(100);
    // The announced size of 4 matches the bytes that follow, so the header passes its checks and
    // the refusal has to come from the library reading the image.
    std::vector<u8> damaged_image = header(1, 4, 0xBEEFC0DE);
    for (u8 b : {9, 0, 0, 0}) // nine names announced, none there
        damaged_image.push_back(b);
    const Case cases[] = {
        {"missing", {}},
        {"version 2", header(2, 0, 0xBEEFC0DE)},
        {"foreign magic", header(1, 0, 0x12345678)},
        {"size past the file's end", too_long},
        {"an image the library refuses", damaged_image},
    };
    u64 key = 0x00000000DEAD0000ull;
    for (const Case &c : cases) {
        // The previous case saved its own file at this path, so it is removed first; otherwise the
        // missing file case would only hold for the first entry.
        remove(path.c_str());
        if (c.contents.size()) write(path, c.contents);
        load_pipeline_library(context(), path.c_str());
        ASSERT_NE(context().pipelines->library, nullptr) << c.what;
        // A library without names serializes to its count alone, 4 bytes. Each bad file must
        // therefore end in an empty library, not in a missing one.
        EXPECT_EQ(context().pipelines->library->GetSerializedSize(), 4u) << c.what; // no names
        // Each case takes a new key, since a cached pipeline would be returned without being
        // created and stored in the new library.
        ASSERT_NE(find(++key), nullptr) << c.what;
        save_pipeline_library(context());

        // {1, 0, size, magic, 0}, then one name: "#ID[%016llx]" in UTF-16 units.
        char name[32];
        snprintf(name, sizeof name, "#ID[%016llx]", (unsigned long long)key);
        const u32 units = u32(strlen(name));
        // The name has 4 + 16 + 1 = 21 units, for example #ID[00000000dead0001] in the first case.
        // The image is then 4 bytes of count, 4 of length and 42 of text, 50 in all, and the file
        // 74 with its header.
        std::vector<u8> expected = header(1, 4 + 4 + 2 * units, 0xBEEFC0DE);
        const u32 count = 1;
        expected.insert(expected.end(), (const u8 *)&count, (const u8 *)&count + 4);
        expected.insert(expected.end(), (const u8 *)&units, (const u8 *)&units + 4);
        for (u32 i = 0; i < units; ++i) {
            // For these ASCII characters a UTF-16 unit is the character followed by a zero byte,
            // low byte first.
            expected.push_back(u8(name[i]));
            expected.push_back(0);
        }
        // Comparing the whole file also shows that no name from an earlier case was carried over
        // into this library.
        EXPECT_EQ(file(path), expected) << c.what;
    }

    // The saved file loads: its names are known, its pipelines are made again and stored under
    // the same names without an error.
    load_pipeline_library(context(), path.c_str());
    // The image kept in memory is the file without its header, so 50 bytes.
    EXPECT_EQ(context().pipelines->image.size(), 4 + 4 + 2 * 21u);
    EXPECT_EQ(context().pipelines->library->GetSerializedSize(), 4 + 4 + 2 * 21u);
    // Loading with no path comes before the file and directory are removed, so that a later save
    // does not write there again.
    load_pipeline_library(context(), nullptr);
    remove(path.c_str());
    rmdir(dir);
}

TEST_F(PipelineStateTest, a_pipeline_from_the_resource_context_draws_a_red_triangle) {
    RenderTargetDescription t = {};
    t.resource = {RenderResource::RENDER_TARGET, (u32(RenderResource::RENDER_TARGET) << 26) | 6200};
    t.format = 0;
    t.width = t.height = 64;
    t.mip_levels = t.layers = t.sample_count = 1;
    t.swap_chain = 0xFFFFFFFF;
    d3d12_resource_context &r = context();
    r.alloc(t.resource);
    d3d12_gpu_record *target = r.gpu_record(t.resource.handle);
    // The later steps go through both the record and its texture, so the test stops here if either
    // is missing.
    ASSERT_TRUE(target && target->resource);
    ID3D12Resource *texture = target->resource->resource;
    D3D12_RESOURCE_DESC desc;
    texture->GetDesc(&desc);

    // On the 64 by 64 target the corners land at (16, 48), (32, 16) and (48, 48), which covers the
    // centre pixel and leaves the target's corners untouched.
    const float vertices[3][3] = {{-0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}};
    ID3D12Resource *vb = buffer(D3D12_HEAP_TYPE_UPLOAD, sizeof vertices, D3D12_RESOURCE_STATE_GENERIC_READ);
    void *mapped = nullptr;
    vb->Map(0, nullptr, &mapped);
    memcpy(mapped, vertices, sizeof vertices);
    vb->Unmap(0, nullptr);

    // The format is read from the texture because a pipeline's render target format has to match
    // the bound target, and the description holds only the engine's own format number.
    const u32 format = desc.Format;
    ID3D12PipelineState *pipeline =
        find_pipeline_state(r, 0x2000000000000001ull, pass(), vertex_declaration(),
                            D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, 1, &format, DXGI_FORMAT_UNKNOWN, 0);
    ASSERT_NE(pipeline, nullptr);

    d3d12_command_list *list = device->command_list_factory->acquire_graphics();
    ID3D12GraphicsCommandList *l = list->list;
    D3D12_RESOURCE_BARRIER barrier = {};
    // The transition starts from the state the context has recorded for the texture, not from an
    // assumed one.
    barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                          D3D12_RESOURCE_STATES(target->resource->state), D3D12_RESOURCE_STATE_RENDER_TARGET};
    l->ResourceBarrier(1, &barrier);
    const float black[4] = {0, 0, 0, 1};
    l->ClearRenderTargetView(target->target_handle, black, 0, nullptr);
    l->OMSetRenderTargets(1, &target->target_handle, FALSE, nullptr);
    const D3D12_VIEWPORT viewport = {0, 0, 64, 64, 0, 1};
    const D3D12_RECT scissor = {0, 0, 64, 64};
    l->RSSetViewports(1, &viewport);
    // Scissoring is always on in D3D12, and without a rectangle nothing would be drawn.
    l->RSSetScissorRects(1, &scissor);
    // The root signature must be the one the pipeline was created with, so it is taken from the
    // same pass.
    l->SetGraphicsRootSignature(root_signature_of(r, pass()));
    l->SetPipelineState(pipeline);
    l->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const D3D12_VERTEX_BUFFER_VIEW view = {vb->GetGPUVirtualAddress(), sizeof vertices, sizeof vertices[0]};
    l->IASetVertexBuffers(0, 1, &view);
    l->DrawInstanced(3, 1, 0, 0);
    // The recorded state was not updated above, so the texture has to return to it before other
    // code, such as the read back below, relies on that record.
    std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
    l->ResourceBarrier(1, &barrier);
    run(list);

    void *pixels = nullptr;
    device->read_back_render_target(t.resource.handle, memory_globals::default_allocator(), &pixels);
    ASSERT_NE(pixels, nullptr);
    const u8 *p = static_cast<const u8 *>(pixels);
    // Rows are packed at 64 * 4 = 256 bytes, so pixel (32, 32) starts at byte 8320.
    auto pixel = [&](u32 x, u32 y) {
        return std::vector<u8>(p + (y * 64 + x) * 4, p + (y * 64 + x) * 4 + 4);
    };
    // The bytes are in blue, green, red, alpha order, so opaque red has its 255 in the third and
    // fourth places. The two corners must still show the opaque black of the clear.
    EXPECT_EQ(pixel(32, 32), (std::vector<u8>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(0, 0), (std::vector<u8>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(63, 63), (std::vector<u8>{0, 0, 0, 255}));
    // The read back buffer came from the allocator passed in, and the caller has to give it back
    // there.
    memory_globals::default_allocator().deallocate(pixels);
    vb->Release();
    r.dealloc(t.resource);
}

} // namespace
} // namespace tarrowen
