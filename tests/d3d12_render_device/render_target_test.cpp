/*
 * Checks what the device makes for a render target and whether a cleared one reads back correctly.
 * The first test creates targets of several shapes, compares the view counts packed into their
 * records, runs the initial zero fill and follows the release into the pending list. The second
 * records a clear on a real command list between two barriers, runs it and compares the bytes read
 * back.
 */
#include "d3d12_render_device/device/d3d12_render_target.h"
#include "d3d12_render_device/device_fixture.h"

#include <vector>

namespace tarrowen {
namespace {

class RenderTargetTest : public test::D3D12DeviceFixture {
protected:
    RenderTargetDescription target(u32 format, u32 width, u32 height, u32 mips, u32 layers, u32 samples) {
        return target_description(next_index++, format, width, height, mips, layers, samples);
    }
    u32 next_index = 3000;
};

TEST_F(RenderTargetTest, views_follow_mips_slices_and_kind) {
    // A single mip gets no per-mip views, four mips get four. Target views count slices times
    // mips: 6 x 2 = 12 for the depth case. Of these cases, the single-sampled colour targets are
    // the ones that get a zero fill.
    struct Case {
        const char *what;
        u32 format, mips, layers, samples;
        u32 mip_views, target_views;
        bool depth, zero_filled;
    } cases[] = {
        {"colour, 1 mip, 1 sample", 0, 1, 1, 1, 0, 1, false, true},
        {"colour, 4 mips", 0, 4, 1, 1, 4, 4, false, true},
        {"colour, 4 samples", 16, 1, 1, 4, 0, 1, false, false},
        {"depth, 6 slices x 2 mips", 13, 2, 6, 1, 2, 12, true, false},
    };
    d3d12_resource_context &r = *device->resources;
    for (const Case &c : cases) {
        RenderTargetDescription t = target(c.format, 64, 64, c.mips, c.layers, c.samples);
        r.alloc(t.resource);
        d3d12_gpu_record *record = r.gpu_record(t.resource.handle);
        ASSERT_TRUE(record && record->resource) << c.what;
        // The low byte of the layout counts the per-mip views and the next byte the target views;
        // the depth flag is tested with its own mask.
        EXPECT_EQ(record->view_layout & 0xFF, c.mip_views) << c.what;
        EXPECT_EQ((record->view_layout >> 8) & 0xFF, c.target_views) << c.what;
        EXPECT_EQ((record->view_layout & render_target::DEPTH_STENCIL) != 0, c.depth) << c.what;
        if (c.depth) {
            // Slice s, mip m at base + s x 2 + m.
            const u32 increment = memory_services()->cpu_dsv_heap->increment;
            // Slice 5 at mip 1 is view 11, the last of the 12, so a wrong stride shows up here.
            EXPECT_EQ(memory_services()->cpu_dsv_heap->cpu_handle(record->target_views, 5 * 2 + 1).ptr,
                      record->target_handle.ptr + 11ull * increment);
            EXPECT_EQ(record->target_views.size, 12u);
        }
        D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                               memory_services()->intermediates, false);
        ASSERT_TRUE(r.write_initial_data(t.resource, nullptr, batch));
        EXPECT_EQ(batch.texture_copies.size(), c.zero_filled ? 1u : 0u) << c.what;
        if (c.zero_filled) {
            // One upload pair per subresource: four mips and one layer give 4.
            EXPECT_EQ(batch.texture_copies[0]->pairs.size(), c.mips * c.layers) << c.what;
        }
        if (!batch.empty()) r.submit(batch, "zero fill");
        // The fill must be finished on the GPU before its target is handed back.
        device->wait_for_gpu_idle();

        // Read just before the release, because earlier cases may have left entries of their own.
        const u32 pending = device->pending_releases.size();
        r.dealloc(t.resource);
        EXPECT_EQ(device->pending_releases.size(), pending + 1) << c.what; // goes after the next present
    }
}

TEST_F(RenderTargetTest, a_cleared_target_reads_back_as_bgra) {
    RenderTargetDescription t = target(0, 8, 8, 1, 1, 1);
    d3d12_resource_context &r = *device->resources;
    r.alloc(t.resource);
    d3d12_gpu_record *record = r.gpu_record(t.resource.handle);
    ASSERT_TRUE(record && record->resource);
    d3d12_command_list *list = device->command_list_factory->acquire_graphics();
    D3D12_RESOURCE_BARRIER barrier = {};
    // The first barrier starts from the state kept in the record. Recording barriers directly does
    // not update that state, so the swapped barrier below has to lead back to it before other code
    // relies on it.
    barrier.Transition = {record->resource->resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                          D3D12_RESOURCE_STATES(record->resource->state), D3D12_RESOURCE_STATE_RENDER_TARGET};
    list->list->ResourceBarrier(1, &barrier);
    // Whole steps of 1/255, so the clear values come back as exactly 10, 20 and 30.
    const float colour[4] = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f};
    list->list->ClearRenderTargetView(record->target_handle, colour, 0, nullptr);
    std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
    list->list->ResourceBarrier(1, &barrier);
    run(list);

    void *pixels = nullptr;
    // The pixels are allocated from the allocator passed in and belong to the caller, who frees
    // them below.
    device->read_back_render_target(t.resource.handle, memory_globals::default_allocator(), &pixels);
    ASSERT_NE(pixels, nullptr);
    const u8 *p = static_cast<const u8 *>(pixels);
    // 8 x 8 pixels of 4 bytes, rows following one another without padding. Blue comes first, so
    // the red value 10 is found in the third byte.
    for (u32 i = 0; i < 64; ++i)
        ASSERT_EQ(std::vector<u8>(p + 4 * i, p + 4 * i + 4), (std::vector<u8>{30, 20, 10, 255})) << i;
    memory_globals::default_allocator().deallocate(pixels);
    r.dealloc(t.resource);
}

} // namespace
} // namespace tarrowen
