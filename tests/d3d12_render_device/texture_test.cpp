/*
 * Checks textures from format lookup to the texels on the GPU: the format table, the layout of
 * initial data, then creation, streaming and release on the fixture's device. The device tests
 * record alloc, realloc or dealloc into a resource context, which execute passes to
 * update_resources, and then look up the record by the texture's handle. Release is deferred, so
 * the tests that watch it wait for the release fence between two calls of
 * process_deferred_releases.
 */
#include "d3d12_render_device/device/d3d12_texture.h"
#include "d3d12_render_device/device_fixture.h"
#include "d3d12_render_device/fake_device_child.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/utility/error_context.h"

#include <vector>

namespace tarrowen {
namespace {

// Describes a texture without initial data; a test that wants an upload adds the surfaces itself.
TextureDescription description(u32 format, u32 width, u32 height, u32 mips = 1) {
    TextureDescription t(memory_globals::default_allocator());
    t.format = format;
    t.width = width;
    t.height = height;
    t.mip_levels = mips;
    // Appears as 0x5151 in the log lines that the failure test looks for.
    t.name = 0x5151;
    return t;
}

TEST(TextureFormats, the_table_and_its_families) {
    struct Case {
        u32 engine;
        // In these rows the variant is the sRGB twin where the format has one, and otherwise the
        // primary again.
        DXGI_FORMAT primary, variant, typeless;
    } cases[] = {
        {0, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS},
        {4, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_BC1_TYPELESS},
        {3, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
         DXGI_FORMAT_R32G8X24_TYPELESS},
        {13, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_TYPELESS},
        {27, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM},
        {28, DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_UINT},
    };
    for (const Case &c : cases) {
        const D3D12TextureFormat *f = texture_format(c.engine);
        ASSERT_NE(f, nullptr) << c.engine;
        EXPECT_EQ(f->primary, c.primary) << c.engine;
        EXPECT_EQ(f->variant, c.variant) << c.engine;
        // Formats 27 and 28 come back unchanged, so a caller cannot take the result to be a
        // typeless format in every case.
        EXPECT_EQ(typeless_format(f->primary), c.typeless) << c.engine;
    }
    EXPECT_EQ(texture_format(29), nullptr);
    // A depth view needs a D32 format, while the table's primary is one a shader can read. The
    // typeless format checked above lets one resource serve both views.
    EXPECT_EQ(depth_view_format(DXGI_FORMAT_R32_FLOAT), DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(depth_view_format(DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS), DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
    // D3D12 does not allow unordered access through an sRGB format, so the view uses the plain
    // UNORM twin.
    EXPECT_EQ(unordered_access_format(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_TRUE(is_depth_format(3) && is_depth_format(13) && !is_depth_format(0));
}

TEST(TextureLayout, small_textures_take_the_small_alignment_and_blocks_are_counted) {
    // The inner block makes the descriptions go before shutdown takes away the allocator they were
    // built with.
    memory_globals::init();
    {
        struct Case {
            u32 format, width, height;
            // 4096 is D3D12's placement alignment for small textures; 0 leaves the choice to
            // D3D12.
            u64 alignment;
        } cases[] = {{0, 64, 64, 4096}, {0, 256, 256, 0}, {0, 100, 100, 0}, {4, 256, 256, 4096}};
        // 64 x 64 texels of 4 bytes are 16384 bytes and qualify, while 256 x 256 are 262144 and
        // exceed D3D12's 64 KB limit. The same size in BC1 is 64 x 64 blocks of 8 bytes, 32768 in
        // total, and qualifies. 100 x 100 is 40000 bytes and still expected at 0, so the byte
        // count alone does not decide.
        for (const Case &c : cases) {
            const TextureDescription t = description(c.format, c.width, c.height);
            EXPECT_EQ(texture::resource_description(t, texture_format(c.format)->primary).Alignment,
                      c.alignment)
                << c.width << " format " << c.format;
        }
        // BC1 24 x 24 with 3 mips: 6 x 6, 3 x 3, 2 x 2 blocks of 8 bytes.
        const TextureDescription bc1 = description(4, 24, 24, 3);
        // The description's own address serves as pixel data, because the checks concern pitches
        // and totals and not contents.
        const void *pointers[3] = {&bc1, &bc1, &bc1};
        SubresourceData out[3];
        u32 entries = 0;
        u64 total = 0;
        ASSERT_TRUE(
            texture::initial_data_layout(bc1, texture_format(4)->info, 3, pointers, out, 3, entries, total));
        EXPECT_EQ(entries, 3u);
        // A row pitch counts blocks, not texels. Mip 2 is 6 x 6 texels, which rounds up to 2
        // blocks across, 2 * 8 = 16 bytes.
        EXPECT_EQ(std::vector<u32>({out[0].row_pitch, out[1].row_pitch, out[2].row_pitch}),
                  std::vector<u32>({48, 24, 16}));
        // 288 + 72 + 32 = 392 bytes: the rows are packed tightly, without the 256-byte padding
        // D3D12 wants in upload buffers.
        EXPECT_EQ(total, 48u * 6 + 24 * 3 + 16 * 2);
        // Fewer surfaces than the layout needs.
        EXPECT_FALSE(
            texture::initial_data_layout(bc1, texture_format(4)->info, 2, pointers, out, 3, entries, total));
    }
    memory_globals::shutdown();
}

class TextureTest : public test::D3D12DeviceFixture {
protected:
    // Runs one update: record fills a fresh context, update_resources applies it and the context
    // is released. record must not keep the reference, since the context is gone afterwards.
    template <typename F> void execute(F &&record) {
        RenderResourceContext *c = device->allocate_resource_context(false);
        record(*c);
        RenderResourceContext *list[] = {c};
        device->update_resources(1, list);
        c->event.set();
        device->release_resource_context(c, false);
    }
};

TEST_F(TextureTest, views_share_one_descriptor_when_the_variant_is_the_primary) {
    D3D12DescriptorHeap &heap = *memory_services()->cpu_view_heap;
    struct Case {
        u32 format;
        // Whether the format's primary and variant are the same, in which case one descriptor does
        // for both views.
        bool shared;
    } cases[] = {{1, true}, {0, false}};
    for (const Case &c : cases) {
        TextureDescription t = description(c.format, 16, 16);
        // The heap is shared with the rest of the device, so the test counts differences and not
        // absolute numbers.
        const u32 before = heap.in_use;
        execute([&](RenderResourceContext &ctx) { ctx.alloc(&t.resource); });
        d3d12_gpu_record *r = device->resources->gpu_record(t.resource.handle);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->view_handles[0].ptr == r->view_handles[1].ptr, c.shared) << c.format;
        EXPECT_EQ(heap.in_use - before, c.shared ? 1u : 2u);
        execute([&](RenderResourceContext &ctx) { ctx.dealloc(&t.resource); });
        // A shared descriptor must be given back once although two handles name it; freeing it for
        // each handle would leave the count below before.
        EXPECT_EQ(heap.in_use, before) << c.format;
    }
}

TEST_F(TextureTest, a_format_outside_the_table_or_short_data_creates_and_uploads_nothing) {
    TextureDescription bad = description(29, 16, 16);
    execute([&](RenderResourceContext &ctx) { ctx.alloc(&bad.resource); });
    EXPECT_EQ(device->resources->gpu_record(bad.resource.handle), nullptr);
    EXPECT_TRUE(log->contains("texture 0x5151: format 29 is not a texture format; not created"));

    // 16 * 16 * 4 bytes are enough for the top mip alone.
    std::vector<u8> pixels(16 * 16 * 4);
    TextureDescription short_data = description(0, 16, 16, 2);
    short_data.surfaces.push_back(pixels.data()); // the second mip is missing
    // An upload through this thread's ring would raise this value, so finding it unchanged below
    // shows that nothing was submitted.
    const u64 signals = thread_upload_ring()->last_signalled_value;
    execute([&](RenderResourceContext &ctx) { ctx.alloc(&short_data.resource); });
    EXPECT_TRUE(log->contains("texture 0x5151: 1 surfaces for 2 subresources; not uploaded"));
    EXPECT_EQ(thread_upload_ring()->last_signalled_value, signals);
    // Here just the upload was refused, unlike the first case where no texture was created, so
    // this one has to be given back.
    execute([&](RenderResourceContext &ctx) { ctx.dealloc(&short_data.resource); });
}

TEST_F(TextureTest, data_naming_an_intermediate_is_copied_from_it) {
    TextureDescription t = description(0, 8, 8);
    execute([&](RenderResourceContext &ctx) { ctx.alloc(&t.resource); });
    d3d12_gpu_record *r = device->resources->gpu_record(t.resource.handle);
    ASSERT_NE(r, nullptr);
    D3D12IntermediateAllocator &in = *memory_services()->intermediates;
    // Eight rows of 256 bytes. A row of this texture holds 8 * 4 = 32 bytes, but D3D12 wants the
    // rows of a copy source buffer 256 bytes apart.
    const u32 slot = in.acquire_slot(8 * 256);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    const D3D12_RESOURCE_DESC desc = r->resource->resource->GetDesc();
    device->device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, nullptr);
    // The block is passed where a pointer to pixels would normally go. The marker in its first
    // member is what tells the two apart.
    const texture::IntermediateData block = {texture::INTERMEDIATE_MARKER, slot, &footprint};
    const void *pointers[1] = {&block};
    const TextureInitialData data = {1, pointers};
    D3D12UploadBatch batch(memory_globals::default_allocator(), thread_upload_ring(), &in, false);
    // Calls the creator directly instead of going through a context, so the batch can be examined
    // before it is submitted.
    ASSERT_TRUE(device->resources->creators[0].write(*device->resources, *r, t.resource, &data, batch));
    ASSERT_EQ(batch.texture_copies.size(), 1u);
    // The copy reads from the slot's own buffer, so the data takes no detour through the upload
    // ring.
    EXPECT_EQ(batch.texture_copies[0]->pairs[0].source.pResource, in.slot(slot).buffer);
    EXPECT_GT(batch.last_intermediate_value, batch.first_intermediate_value);
    // The GPU must be done with the copy before the texture is released below.
    device->resources->submit(batch, "test");
    device->wait_for_gpu_idle();
    execute([&](RenderResourceContext &ctx) { ctx.dealloc(&t.resource); });
}

TEST_F(TextureTest, a_streamed_texture_gets_placed_storage_with_its_old_mips_copied_over) {
    // Every texel of large holds its own index, so a shifted or swapped row would not compare
    // equal. The old mip has one colour that no index in large reaches.
    std::vector<u32> small(32 * 32, 0xAABBCCDDu), large(64 * 64);
    for (u32 i = 0; i < 64 * 64; ++i)
        large[i] = i;
    TextureDescription t = description(0, 32, 32);
    t.surfaces.push_back(small.data());
    execute([&](RenderResourceContext &ctx) { ctx.alloc(&t.resource); });
    const u32 slot = device->resources->entry(t.resource.handle);

    // Mip 1 of a 64 x 64 texture is 32 x 32, exactly the old texture, so its texels can come from
    // there.
    TextureDescription bigger = description(0, 64, 64, 2);
    bigger.surfaces.push_back(large.data()); // only the new top mip
    TextureReallocRequest request = {};
    request.type = RenderResource::TEXTURE;
    // The first four bytes of streamer_data carry the handle of the texture to replace; bigger
    // only describes the new storage.
    memcpy(request.streamer_data, &t.resource.handle, 4);
    execute([&](RenderResourceContext &ctx) { ctx.realloc(request, &bigger.resource); });
    EXPECT_EQ(device->resources->entry(t.resource.handle), slot); // the handle keeps its slot
    d3d12_gpu_record *r = device->resources->gpu_record(t.resource.handle);
    ASSERT_TRUE(r && r->resource);
    EXPECT_FALSE(r->range.empty()); // placed in the streaming heap pool
    ID3D12Resource *texture = r->resource->resource;
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    ASSERT_EQ(desc.MipLevels, 2u);

    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprints[2];
    UINT64 total = 0;
    // Gives the place of both mips in one buffer. Rows lie RowPitch bytes apart and mip 1 starts
    // at its own Offset, so the comparisons below must step by these and not by the texture's
    // width.
    device->device->GetCopyableFootprints(&desc, 0, 2, 0, footprints, nullptr, nullptr, &total);
    // D3D12 requires a buffer in a readback heap to stay in the COPY_DEST state.
    ID3D12Resource *readback = buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
    d3d12_command_list *list = device->command_list_factory->acquire_graphics();
    D3D12_RESOURCE_BARRIER barrier = {};
    // The list is recorded without a state tracker, so the state before has to come from the
    // resource itself.
    barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                          D3D12_RESOURCE_STATES(r->resource->state), D3D12_RESOURCE_STATE_COPY_SOURCE};
    list->list->ResourceBarrier(1, &barrier);
    for (u32 i = 0; i < 2; ++i) {
        D3D12_TEXTURE_COPY_LOCATION to = {readback, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        to.PlacedFootprint = footprints[i];
        D3D12_TEXTURE_COPY_LOCATION from = {texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        from.SubresourceIndex = i;
        list->list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }
    // Returns the texture to the state its resource still holds. These barriers bypass that
    // record, and a later transition would otherwise start from a wrong state.
    std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
    list->list->ResourceBarrier(1, &barrier);
    run(list);
    void *mapped = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    const u8 *bytes = static_cast<const u8 *>(mapped);
    // A row of the new mip is 64 * 4 = 256 bytes.
    for (u32 y = 0; y < 64; ++y)
        ASSERT_EQ(memcmp(bytes + y * footprints[0].Footprint.RowPitch, &large[y * 64], 256), 0)
            << "new mip, row " << y;
    // A row of the old mip is 32 * 4 = 128 bytes, and what follows up to the pitch is padding, so
    // whole pitches must not be compared. No surface was given for this mip, so a match shows that
    // it was copied from the old texture.
    for (u32 y = 0; y < 32; ++y)
        ASSERT_EQ(
            memcmp(bytes + footprints[1].Offset + y * footprints[1].Footprint.RowPitch, &small[y * 32], 128),
            0)
            << "old mip, row " << y;
    readback->Unmap(0, nullptr);
    readback->Release();
    execute([&](RenderResourceContext &ctx) { ctx.dealloc(&t.resource); });
    EXPECT_TRUE(r->range.empty() ||
                device->resources->entry(t.resource.handle) == d3d12_resource_context::NO_SLOT);
}

// A streamed texture's heap range goes with the texture, once the GPU has passed its release:
// given back at once, the range's page went back to the driver (its memory with it) while the
// frames before still sampled the texture.
TEST_F(TextureTest, a_placed_texture_keeps_its_heap_range_until_the_gpu_has_passed_its_release) {
    std::vector<u32> texels(64 * 64, 0x11223344u);
    TextureDescription t = description(0, 32, 32);
    // The array is sized for 64 x 64, so it covers this 32 x 32 texture and the larger top mip
    // further down.
    t.surfaces.push_back(texels.data());
    execute([&](RenderResourceContext &ctx) { ctx.alloc(&t.resource); });
    TextureDescription bigger = description(0, 64, 64, 2);
    bigger.surfaces.push_back(texels.data());
    TextureReallocRequest request = {};
    request.type = RenderResource::TEXTURE;
    memcpy(request.streamer_data, &t.resource.handle, 4);
    // The texture gets its heap range through the realloc, which is why it is first made small and
    // then streamed up.
    execute([&](RenderResourceContext &ctx) { ctx.realloc(request, &bigger.resource); });
    const d3d12_gpu_record *r = device->resources->gpu_record(t.resource.handle);
    ASSERT_TRUE(r && !r->range.empty());
    const D3D12HeapPool &pool = *device->resources->heap_pool;
    // Taken out now, since the record must not be read once the texture has been released.
    const u32 page = r->range.page;
    ASSERT_NE(pool.pages[page], nullptr);

    execute([&](RenderResourceContext &ctx) { ctx.dealloc(&t.resource); });
    EXPECT_NE(pool.pages[page], nullptr) << "kept while the GPU may still sample the texture";
    // A single call is not enough: the release still has to wait for its fence value. The last
    // value handed out is deferred_release_next_value - 1, and the second call comes after the GPU
    // has reached it.
    device->process_deferred_releases();
    device->deferred_release_fence->SetEventOnCompletion(device->deferred_release_next_value - 1,
                                                         &device->idle_event);
    os::wait_for_event(device->idle_event, os::WAIT_INFINITE);
    device->process_deferred_releases();
    EXPECT_EQ(pool.pages[page], nullptr) << "given back with the texture";
}

// A resource whose release logs an error, to see what the error names.
struct LoudResource final : test::FakeDeviceChild<ID3D12Resource> {
    // Frees nothing, because the object lives on the test's stack.
    ULONG STDMETHODCALLTYPE Release() override {
        logging::log_error("Test", "released");
        return 0;
    }
    // This and the methods below exist to make the class concrete; they fail or give back empty
    // values.
    HRESULT STDMETHODCALLTYPE Map(UINT, const D3D12_RANGE *, void **) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE Unmap(UINT, const D3D12_RANGE *) override {}
    D3D12_RESOURCE_DESC *STDMETHODCALLTYPE GetDesc(D3D12_RESOURCE_DESC *out) override {
        *out = {};
        return out;
    }
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override { return 0; }
    HRESULT STDMETHODCALLTYPE WriteToSubresource(UINT, const D3D12_BOX *, const void *, UINT, UINT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReadFromSubresource(void *, UINT, UINT, UINT, const D3D12_BOX *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetHeapProperties(D3D12_HEAP_PROPERTIES *, D3D12_HEAP_FLAGS *) override {
        return E_NOTIMPL;
    }
};

TEST_F(TextureTest, a_deferred_texture_release_runs_under_the_texture_name) {
    Allocator &a = memory_globals::default_allocator();
    // A context the thread already had belongs to someone else, so just one made here is shut down
    // at the end.
    const bool own_context = !error_context::has_thread_error_context();
    if (own_context) error_context::make_thread_error_context(a);
    // Adds the thread's error context to each logged error, which is how the texture's name gets
    // into the text.
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    // Must stay alive until the second process_deferred_releases below, which is where its Release
    // is called.
    LoudResource loud;
    d3d12_gpu_record record = {};
    // Comes from the context's allocator and is not freed here, because the release takes it over.
    record.resource = make_new<d3d12_resource>(*device->resources->allocator);
    record.resource->init(&loud, 0, 1);
    // 0xBEEF is 48879 in decimal, the form in which the error context prints it.
    record.resource->name_hash = 0xBEEF;
    device->resources->creators[RenderResource::TEXTURE].release(*device->resources, record);
    EXPECT_FALSE(log->contains("released")); // not before the GPU has passed it
    device->process_deferred_releases();
    // The release waits on a fence of its own, whose completion may be seen after the idle fence's.
    device->deferred_release_fence->SetEventOnCompletion(device->deferred_release_next_value - 1,
                                                         &device->idle_event);
    os::wait_for_event(device->idle_event, os::WAIT_INFINITE);
    device->process_deferred_releases();
    // Removed before the context is shut down, since the decorator prints from that context.
    logging::remove_error_decorator(error_context::print_error_context);
    if (own_context) error_context::shutdown_thread(a);
    ASSERT_TRUE(log->contains("released"));
    // The search for the name starts at the message, so a name logged earlier cannot satisfy it.
    const size_t at = log->text.find("released");
    EXPECT_NE(log->text.find("TextureName\t48879", at), std::string::npos) << log->text.substr(at);
}

} // namespace
} // namespace tarrowen
