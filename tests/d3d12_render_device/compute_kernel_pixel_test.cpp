/*
 * Runs a compute kernel that writes each thread's id into a render target, then reads the texels
 * back. The fixture builds the kernel once per test and ties its output slot to the start of the
 * variable block. Each case creates a target, wraps a dispatch record and that block in one batch,
 * dispatches it, and compares the whole target.
 */
#include "d3d12_render_device/device/d3d12_upload_batch.h"
#include "d3d12_render_device/range_recording_fixture.h"
#include "platform/dxbc/assembled_shader.h"

#include <cstring>
#include <vector>

namespace tarrowen {
namespace {

enum : u32 { OUTPUT_NAME = 0x57 };

// Adds the kernel to the range recording fixture. The kernel belongs to the device's resources, so
// it is created after the base set-up and freed before the base tear-down.
class ComputeKernelPixelTest : public test::RangeRecordingFixture {
protected:
    void SetUp() override {
        RangeRecordingFixture::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so it has to be
        // tested before the device is used here.
        if (HasFatalFailure()) return;
        Allocator &a = memory_globals::default_allocator();
        Array<u8> cs(a);
        char error[160];
        ASSERT_TRUE(dxbc::assemble(test::THREAD_ID_CS, cs, error, sizeof error)) << error;
        ShaderPassProgram &p = kernel_records.pass();
        ShaderStageProgram &stage = kernel_records.stage(p, ShaderPassProgram::Stage::STAGE_COMPUTE, cs);
        test::PassRecords::resource(stage.unordered_accesses, OUTPUT_NAME, 0, 0);
        kernel = {RenderResource::SHADER, (10u << 26) | 3960};
        device->resources->alloc_shader(kernel, kernel_records.list(), 0xc0de);
        d3d12_shader_object &object =
            *device->resources->shaders.records[device->resources->entry(kernel.handle)];
        // Tells the binder where the output handle lies in the block. The array is static, so it
        // outlives the shader object that refers to it.
        object.variables = KERNEL_VARIABLES;
        ASSERT_TRUE(static_cast<D3D12ShaderPass *>(object.passes[0])->usable);
    }
    void TearDown() override {
        // The kernel is still zeroed if the set-up stopped early, and then there is nothing to
        // free.
        if (kernel.type) device->resources->dealloc(kernel);
        RangeRecordingFixture::TearDown();
    }
    // A dispatch record of the kernel over `groups`, its block naming the output target.
    std::vector<u8> dispatch_batch(u32 output, u32 gx, u32 gy) const {
        // One zeroed buffer holds the record and, right behind it, the block. The constant offset
        // is counted from the start of this buffer, and fields not set below stay zero.
        std::vector<u8> b(128, 0);
        DrawRecord r = {};
        r.dispatch_flags = 1; // a dispatch on the graphics list
        r.group_count[0] = gx;
        r.group_count[1] = gy;
        r.group_count[2] = 1;
        r.constant_offset = sizeof r; // the block: the output target's handle
        r.shader_handle = kernel.handle;
        memcpy(b.data(), &r, sizeof r);
        memcpy(b.data() + r.constant_offset, &output, 4);
        return b;
    }
    // {r, g, b, a} of every texel.
    std::vector<std::vector<int>> pixels(u32 handle, u32 count) {
        Allocator &a = memory_globals::default_allocator();
        // The dispatch must have finished before its output is read.
        device->wait_for_gpu_idle();
        void *p = nullptr;
        device->read_back_render_target(handle, a, &p);
        std::vector<std::vector<int>> out;
        // An empty result stands for a failed read-back; the caller checks the size before it
        // indexes.
        if (!p) return out;
        const u8 *bgra = static_cast<const u8 *>(p);
        for (u32 i = 0; i < count; ++i)
            out.push_back({bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i], bgra[4 * i + 3]});
        a.deallocate(p);
        return out;
    }

    static inline const ShaderResourceContext KERNEL_VARIABLES[1] = {
        {OUTPUT_NAME, ShaderResourceContext::RESOURCE_5, 0, 0}};
    test::PassRecords kernel_records;
    RenderResource kernel = {};
};

TEST_F(ComputeKernelPixelTest, each_thread_writes_its_id_into_its_texel_and_none_past_the_edge) {
    struct Case {
        // Eight groups have to cover 64 texels, so a group spans at least 8 threads. Thirteen
        // groups then reach at least 104 threads across, past the 100-texel width, which exercises
        // writes beyond the edge.
        u32 width, height, groups_x, groups_y;
    } cases[] = {{64, 64, 8, 8}, {100, 1, 13, 1}};
    u32 index = 3961;
    for (const Case &k : cases) {
        RenderTargetDescription t = target_description(index++, 0, k.width, k.height, 1);
        // Set before the target is created, since a D3D12 resource must allow unordered access
        // from its creation.
        t.uav = 1;
        create_target(t);
        Commands c;
        c.draw(1, dispatch_batch(t.resource.handle, k.groups_x, k.groups_y));
        RenderContext *contexts[1] = {&c.context};
        device->dispatch_render_contexts(1, contexts);
        const std::vector<std::vector<int>> got = pixels(t.resource.handle, k.width * k.height);
        ASSERT_EQ(got.size(), size_t(k.width * k.height));
        for (u32 y = 0; y < k.height; ++y)
            for (u32 x = 0; x < k.width; ++x)
                ASSERT_EQ(got[y * k.width + x], (std::vector<int>{int(x), int(y), 0, 255}))
                    << k.width << " x " << k.height << " at " << x << ", " << y;
        device->resources->dealloc(t.resource);
    }
}

} // namespace
} // namespace tarrowen
