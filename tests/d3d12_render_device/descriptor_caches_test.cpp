/*
 * Checks how sampler tables, dynamic buffer slots and dynamic data notes are cached. The fixture
 * tests work on a real device: a sampler list goes through SamplerSetMap to a location, then
 * through the calling thread's descriptor ring to a table address. Dynamic updates go from a
 * resource handle to a virtual slot and then to an entry in DynamicResourceTable, which the upload
 * step reads. The device context is shared by the suite, so handles allocated in a test are given
 * back at its end. The last test needs no device and sets up memory by itself.
 */
#include "d3d12_render_device/device/d3d12_descriptor_caches.h"
#include "d3d12_render_device/device/d3d12_dynamic_resources.h"
#include "d3d12_render_device/device/d3d12_memory_services.h"
#include "d3d12_render_device/device_fixture.h"
#include "support/crash_capture.h"

#include <thread>
#include <tuple>

namespace tarrowen {
namespace {

using test::D3D12DeviceFixture;

D3D12_SAMPLER_DESC sampler(D3D12_FILTER filter) {
    D3D12_SAMPLER_DESC d = {};
    d.Filter = filter;
    d.AddressU = d.AddressV = d.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    d.MaxAnisotropy = 1;
    d.MaxLOD = 1000.0f;
    return d;
}

// The handle carries 5 from bit 26 upwards and the index below it, so 3700 becomes 0x14000E74. An
// index has to stay under 2^26 or it would change the upper part.
VertexBufferDescription vertex_buffer(u32 index, u32 mode, u32 count, u32 stride) {
    VertexBufferDescription v = {};
    v.resource = {RenderResource::VERTEX_BUFFER, (5u << 26) | index};
    v.update_mode = mode;
    v.vertex_count = count;
    v.stride = stride;
    return v;
}
// The width is a selector, not a byte count: the cases below expect 1 to give 4-byte indices and 0
// to give 2-byte ones.
IndexBufferDescription index_buffer(u32 index, u32 count, u32 width) {
    IndexBufferDescription v = {};
    v.resource = {RenderResource::INDEX_BUFFER, (6u << 26) | index};
    v.update_mode = 2;
    v.index_count = count;
    v.index_width = width;
    return v;
}

class DescriptorCachesTest : public D3D12DeviceFixture {
protected:
    d3d12_resource_context &context() { return *device->resources; }
};

TEST_F(DescriptorCachesTest, equal_sampler_lists_share_a_set_and_each_thread_copies_it_once) {
    SamplerSetMap owner(memory_globals::default_allocator());
    const D3D12_SAMPLER_DESC ab[2] = {sampler(D3D12_FILTER_MIN_MAG_MIP_POINT),
                                      sampler(D3D12_FILTER_ANISOTROPIC)};
    const D3D12_SAMPLER_DESC ba[2] = {ab[1], ab[0]};
    const SamplerSetLocation first = sampler_set(owner, ab, 2), again = sampler_set(owner, ab, 2);
    const SamplerSetLocation swapped = sampler_set(owner, ba, 2);
    EXPECT_EQ(first.count, 2u);
    // Locations are compared through operator< alone, so neither being less than the other means
    // they are equal.
    EXPECT_FALSE(first < again || again < first);
    EXPECT_TRUE(first < swapped || swapped < first);
    // Three calls with two distinct lists leave two sets, because the order of samplers is part of
    // the key.
    EXPECT_EQ(owner.count, 2u);
    EXPECT_TRUE(sampler_set(owner, ab, 0).empty());

    ThreadCacheLists &lists = *context().thread_caches;
    D3D12DescriptorRing &ring = *thread_sampler_ring();
    // Read before the first sampler_table call. Two lookups of a two-sampler set must move the
    // head by 2 in total; a second copy would move it by 4.
    const u32 head = ring.head;
    const u64 table = sampler_table(lists, device->device, first);
    EXPECT_EQ(sampler_table(lists, device->device, first), table);
    EXPECT_EQ(ring.head, head + 2);
    u64 other_thread = 0;
    // Joining at once keeps the captured locals alive for the thread and makes its write visible
    // to the checks that follow.
    std::thread([&] { other_thread = sampler_table(lists, device->device, first); }).join();
    EXPECT_NE(other_thread, 0u);
    EXPECT_NE(other_thread, table);
}

TEST_F(DescriptorCachesTest, dynamic_updates_fill_their_slot_and_mark_it) {
    Allocator &a = memory_globals::default_allocator();
    const VertexBufferDescription vertices = vertex_buffer(3700, 2, 10, 32);
    const IndexBufferDescription wide = index_buffer(3701, 30, 1), narrow = index_buffer(3702, 30, 0);
    RawBufferDescription raw = {};
    raw.resource = {RenderResource::RAW_BUFFER, (7u << 26) | 3703};
    raw.size = 100;
    raw.element_format = 4;
    raw.update_mode = 1;
    const RenderResource *all[] = {&vertices.resource, &wide.resource, &narrow.resource, &raw.resource};
    for (const RenderResource *r : all)
        context().alloc(*r);
    DynamicResourceTable table(a);
    // Done after the allocations, with the context's virtual_slots, so that the new slots have
    // entries. The short_table below skips this step and is refused.
    table.reset(context().virtual_slots);
    // The vertex entry claims 320 bytes, more than this array holds. That works because an entry
    // keeps just the pointer, and the raw buffer's 100 bytes are the only ones uploaded here.
    const u8 data[128] = {};
    // Sizes are count times element size: 10 * 32 = 320, 30 * 4 = 120 and 30 * 2 = 60. For index
    // buffers the stride field holds the DXGI format instead of a byte stride.
    struct Case {
        const char *what;
        const RenderResource &resource;
        u32 size, stride;
    } cases[] = {
        {"vertices", vertices.resource, 320, 32},
        {"32-bit indices", wide.resource, 120, DXGI_FORMAT_R32_UINT},
        {"16-bit indices", narrow.resource, 60, DXGI_FORMAT_R16_UINT},
    };
    for (const Case &c : cases) {
        context().update_dynamic(table, c.resource, data);
        // The context entry is the slot number with the VIRTUAL flag set; clearing the flag leaves
        // the index into the table.
        const u32 slot = context().entry(c.resource.handle) & ~d3d12_resource_context::VIRTUAL;
        EXPECT_TRUE(table.is_dirty(slot)) << c.what;
        EXPECT_EQ(table.entries[slot].data, data) << c.what;
        EXPECT_EQ(table.entries[slot].size, c.size) << c.what;
        EXPECT_EQ(table.entries[slot].stride, c.stride) << c.what;
    }
    context().update_dynamic(table, raw.resource, data);
    const u32 raw_slot = context().entry(raw.resource.handle) & ~d3d12_resource_context::VIRTUAL;
    EXPECT_EQ(table.entries[raw_slot].raw_view.Buffer.NumElements, 8u); // 100 bytes of 12-byte elements
    ASSERT_TRUE(upload_dynamic_data(table.entries[raw_slot]));
    EXPECT_EQ(table.entries[raw_slot].upload_offset % 16, 0u);

    // A handle without a virtual slot, or a slot past the table, writes nothing.
    const VertexBufferDescription stored = vertex_buffer(3704, 0, 1, 16);
    context().alloc(stored.resource);
    DynamicResourceTable short_table(a);
    for (const auto &[what, t, r] : {std::tuple{"not virtual", &table, &stored.resource},
                                     std::tuple{"past the table", &short_table, &vertices.resource}}) {
        // The log is shared, so it is emptied first; otherwise the second case could pass on the
        // first one's message.
        log->text.clear();
        context().update_dynamic(*t, *r, data);
        EXPECT_TRUE(log->contains("names no dynamic buffer slot")) << what;
    }
    context().dealloc(stored.resource);
    for (const RenderResource *r : all)
        context().dealloc(*r);
}

TEST_F(DescriptorCachesTest, a_dynamic_texture_update_ends_the_process) {
    TextureDescription texture(memory_globals::default_allocator());
    DynamicResourceTable table(memory_globals::default_allocator());
    const u8 data[4] = {};
    test::CrashCapture crash;
    // CrashCapture turns the process exit into a ProcessExit exception. The handler is empty
    // because the captured report is what gets checked.
    try {
        context().update_dynamic(table, texture.resource, data);
    } catch (const test::ProcessExit &) {
    }
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "Dyanmic Texture Updates not implemented");
}

TEST(DynamicDataBindings, a_later_update_of_a_handle_replaces_its_note) {
    memory_globals::init();
    {
        DynamicDataBindings b(memory_globals::default_allocator());
        RenderResource x = {RenderResource::VERTEX_BUFFER, 1}, y = {RenderResource::INDEX_BUFFER, 2};
        const u8 one = 1, two = 2, three = 3;
        bind_dynamic_data(b, &x, &one);
        bind_dynamic_data(b, &y, &two);
        bind_dynamic_data(b, &x, &three);
        ASSERT_EQ(b.count, 2u);
        EXPECT_EQ(b.data[0], &three);
        // Here positions is indexed by handle value: y has handle 2 and was bound second, so it
        // sits at 1. Rebinding x reuses position 0 and leaves y in place.
        EXPECT_EQ(b.positions[2], 1u);
    }
    memory_globals::shutdown();
}

} // namespace
} // namespace tarrowen
