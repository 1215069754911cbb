/*
 * Checks how vertex, index and raw buffers are cut out of shared pages, and how their uploads are
 * batched. Ranges are counted in fixed-size units, and a buffer larger than a page gets a page to
 * itself. Updates only stage copies in a batch; the flush records them into a fake command list,
 * where the tests can inspect copies and barriers without running them. A page with staged copies
 * must outlive the release of its last buffer until that flush.
 */
#include "d3d12_render_device/device/d3d12_buffer_storage.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/fake_command_list.h"

#include <vector>

namespace tarrowen {
namespace {

using BufferPoolTest = test::D3D12DeviceFixture;

// The element count is the size divided by the format's stride, rounded down: 100 bytes at 12 a
// piece give 8, at 16 give 6. An empty buffer still describes one element, as the third case
// shows.
TEST(BufferStorage, a_dynamic_raw_buffer_counts_elements_of_its_format) {
    struct Case {
        u32 size, format, elements, stride;
    } cases[] = {{100, 4, 8, 12}, {100, 0, 6, 16}, {0, 2, 1, 4}, {64, 5, 32, 2}};
    for (const Case &c : cases) {
        const D3D12_SHADER_RESOURCE_VIEW_DESC v =
            buffer_storage::describe_dynamic_raw_buffer(c.size, c.format);
        EXPECT_EQ(v.Buffer.NumElements, c.elements) << c.size << "/" << c.format;
        EXPECT_EQ(v.Buffer.StructureByteStride, c.stride) << c.format;
        // The identity mapping: each channel reads itself.
        EXPECT_EQ(v.Shader4ComponentMapping, 0x1688u);
    }
}

TEST_F(BufferPoolTest, vertex_buffers_take_256_byte_units_of_16_mib_pages) {
    d3d12_resource_context &context = *device->resources;
    D3D12BufferPool &pool = *memory_services()->vertex_pool;
    d3d12_gpu_record a = {}, big = {};
    // 1000 vertices of 32 bytes are 32000 bytes, exactly 125 units of 256, so nothing is rounded
    // here.
    buffer_storage::create_vertex(context, a, 1000, 32);
    EXPECT_EQ(a.range.size, 125u);
    EXPECT_EQ(a.vertex_view.SizeInBytes, 32000u);
    EXPECT_EQ(a.vertex_view.StrideInBytes, 32u);
    EXPECT_EQ(a.vertex_view.BufferLocation,
              pool.pages[a.range.page].resource->resource->GetGPUVirtualAddress() + 256ull * a.range.offset);
    EXPECT_EQ(pool.pages[a.range.page].resource->resource->GetDesc().Width, 0x1000000u);
    EXPECT_STREQ(pool.page_name(0), "vertex_buffer_0");
    EXPECT_STREQ(memory_services()->raw_pool->page_name(3), "raw_buffer_3");

    // Above a page: a page of its own, exactly the units it needs.
    const u32 count = (0x1000000 + 1000) / 16;
    buffer_storage::create_vertex(context, big, count, 16);
    // Rounded up to whole units. The count is 1048638, whose 16778208 bytes run 992 past the 16
    // MiB page; that takes 4 units beyond the page's 65536, so 65540.
    const u32 units = (count * 16 + 255) / 256;
    EXPECT_EQ(big.range.size, units);
    EXPECT_EQ(pool.pages[big.range.page].resource->resource->GetDesc().Width, 256ull * units);

    // Refilling with less keeps the range; with more it moves.
    test::FakeCommandList list;
    D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                           memory_services()->intermediates, false);
    std::vector<u8> data(64 * 1024, 3);
    // Copied now because an update rewrites the record's range in place.
    const Range before = a.range;
    // 500 vertices need 16000 bytes, which fit in the 32000 the range already has.
    ASSERT_TRUE(buffer_storage::update_vertex(a, 500, 32, data.data(), batch));
    EXPECT_EQ(std::vector<u32>({a.range.page, a.range.offset}),
              std::vector<u32>({before.page, before.offset}));
    // 64000 bytes are 250 units, twice what the old range holds, so a new range is taken and the
    // vertex view follows it.
    ASSERT_TRUE(buffer_storage::update_vertex(a, 2000, 32, data.data(), batch));
    EXPECT_NE(std::vector<u32>({a.range.page, a.range.offset, a.range.size}),
              std::vector<u32>({before.page, before.offset, before.size}));
    EXPECT_EQ(a.vertex_view.SizeInBytes, 64000u);
    // A second buffer of the same page in the same flush: the page moves into the copy state and
    // back once, not once per buffer. It lies right after the first in the page and in the ring,
    // so one copy fills both.
    d3d12_gpu_record b = {};
    buffer_storage::create_vertex(context, b, 100, 32);
    ASSERT_EQ(b.range.page, a.range.page);
    // A precondition of the merged copy below. The first buffer fills its 250 units to the last
    // byte, so no gap lies between its data and the start of this one.
    ASSERT_EQ(b.range.offset, a.range.offset + a.range.size);
    ASSERT_TRUE(buffer_storage::update_vertex(b, 100, 32, data.data(), batch));
    batch.flush(&list);
    // Three updates give two copies: the 500-vertex one into the old range, then one that covers
    // the 2000 vertices and the second buffer together, 64000 + 3200 bytes.
    ASSERT_EQ(list.buffer_copies.size(), 2u);
    EXPECT_EQ(list.buffer_copies[0].destination_offset, 256ull * before.offset);
    EXPECT_EQ(list.buffer_copies[1].destination_offset, 256ull * a.range.offset);
    EXPECT_EQ(list.buffer_copies[1].size, 64000u + 3200u);
    // Two barrier calls with one barrier each, for three updates of the same page.
    EXPECT_EQ(list.barrier_calls, std::vector<UINT>({1, 1}));
    ASSERT_EQ(list.barriers_recorded.size(), 2u);
    EXPECT_EQ(list.barriers_recorded[0].Transition.pResource, pool.pages[a.range.page].resource->resource);
    EXPECT_EQ(list.barriers_recorded[0].Transition.StateAfter, D3D12_RESOURCE_STATE_COPY_DEST);

    buffer_storage::release(context, big, RenderResource::VERTEX_BUFFER); // its page goes
    buffer_storage::release(context, a, RenderResource::VERTEX_BUFFER);
    buffer_storage::release(context, b, RenderResource::VERTEX_BUFFER);
    EXPECT_FALSE(pool.spare_pages.empty());
}

// Index width decides both the view format and the byte size: 30 narrow indices take 60 bytes,
// which round up to 4 units. A raw buffer also owns a view descriptor, which its release must give
// back.
TEST_F(BufferPoolTest, index_and_raw_buffers_keep_their_format_and_descriptor) {
    d3d12_resource_context &context = *device->resources;
    d3d12_gpu_record narrow = {}, wide = {}, raw = {};
    buffer_storage::create_index(context, narrow, 30, false);
    buffer_storage::create_index(context, wide, 30, true);
    EXPECT_EQ(narrow.index_view.Format, DXGI_FORMAT_R16_UINT);
    EXPECT_EQ(wide.index_view.Format, DXGI_FORMAT_R32_UINT);
    EXPECT_EQ(narrow.index_view.SizeInBytes, 60u);
    EXPECT_EQ(narrow.range.size, 4u); // 60 bytes in 16-byte units
    buffer_storage::create_raw(context, raw, 100);
    EXPECT_FALSE(raw.views[0].empty());
    // Read while the raw buffer still holds its descriptor, so the release has to bring the count
    // down by exactly one.
    const u32 in_use = memory_services()->cpu_view_heap->in_use;
    buffer_storage::release(context, raw, RenderResource::RAW_BUFFER);
    EXPECT_EQ(memory_services()->cpu_view_heap->in_use, in_use - 1);
    buffer_storage::release(context, narrow, RenderResource::INDEX_BUFFER);
    buffer_storage::release(context, wide, RenderResource::INDEX_BUFFER);

    const char constants[10] = "abcdefghi";
    // Ten bytes: nine letters and the terminating zero. D3D12 requires constant buffer addresses
    // to be multiples of 256, so even a short upload must start on such a boundary.
    const u64 address = buffer_storage::upload_constant_bytes(constants, 10, thread_constant_ring());
    EXPECT_NE(address, 0u);
    EXPECT_EQ(address % 256, 0u);
}

TEST_F(BufferPoolTest, a_page_emptied_while_a_batch_holds_a_copy_into_it_stays_until_the_flush) {
    // An index buffer above the 4 MiB page size has a page of its own.
    d3d12_resource_context &context = *device->resources;
    D3D12BufferPool &pool = *memory_services()->index_pool;
    d3d12_gpu_record big = {};
    // 1048640 indices of 4 bytes, 256 bytes more than 4 MiB.
    const u32 count = 0x400000 / 4 + 64;
    buffer_storage::create_index(context, big, count, true);
    const u32 page = big.range.page;
    std::vector<u32> indices(count, 7);
    D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(),
                           memory_services()->intermediates, true);
    ASSERT_TRUE(buffer_storage::update_index(big, count, true, indices.data(), batch));
    // Taken before the release, to show afterwards that the page kept the same resource and did
    // not get a new one.
    ID3D12Resource *buffer = pool.pages[page].resource->resource;
    // This empties the page, but the batch still has a copy aimed at its resource. Destroying it
    // here would leave the flush with a dead destination.
    buffer_storage::release(context, big, RenderResource::INDEX_BUFFER);
    ASSERT_NE(pool.pages[page].resource, nullptr);
    EXPECT_EQ(pool.pages[page].resource->resource, buffer);
    test::FakeCommandList list;
    batch.flush(&list);
    ASSERT_EQ(list.buffer_copies.size(), 1u);
    EXPECT_EQ(list.buffer_copies[0].destination, buffer);
    // The flush settles the count of staged copies. The page stays in place even now; it is the
    // next release that finds no copy pending.
    EXPECT_EQ(pool.pages[page].resource->staged_copies, 0u);
    // Emptied again without a copy in flight, it goes.
    d3d12_gpu_record again = {};
    buffer_storage::create_index(context, again, count, true);
    // The emptied page is used again for a buffer of the same size, so the release below acts on
    // the very page checked above.
    EXPECT_EQ(again.range.page, page);
    buffer_storage::release(context, again, RenderResource::INDEX_BUFFER);
    EXPECT_EQ(pool.pages[page].resource, nullptr);
}

} // namespace
} // namespace tarrowen
