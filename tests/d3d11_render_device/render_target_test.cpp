/*
 * Allocates render targets through the device, looks up their records by handle and checks the
 * views, sizes and contents. Clears go through single views on the immediate context and texels
 * are read back per mip level, so a test can tell which part of a resource a view covers. The last
 * test runs the copy cache over two frames, with end_frame marking the point from which existing
 * entries can serve other sources.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"

namespace tarrowen::test {
namespace {

using D3D11RenderTargets = D3D11DeviceFixture;

// Packs red into the low byte and alpha into the high one, in the order read_texels returns them:
// rgba(255, 0, 0, 255) is 0xFF0000FF. Values above 255 would spill into the next channel.
constexpr u32 rgba(u32 r, u32 g, u32 b, u32 a) {
    return r | g << 8 | b << 16 | a << 24;
}

void clear(ID3D11RenderTargetView *view, float r, float g, float b, float a) {
    const FLOAT colour[4] = {r, g, b, a};
    D3D11DeviceFixture::device->immediate->ClearRenderTargetView(view, colour);
}

TEST_F(D3D11RenderTargets, a_depth_format_gets_depth_and_shader_views_of_its_family) {
    RenderTargetDescription t = target_description(40, 3, 16, 16);
    device->alloc(&t.resource);
    const D3DRenderTarget &r = *device->resources->render_target(t.resource.handle);
    EXPECT_EQ(r.depth, 1);
    ASSERT_EQ(r.depth_views.size(), 1u);
    EXPECT_TRUE(r.target_views.empty());
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv;
    r.depth_views[0].object->GetDesc(&dsv);
    // The depth view and the shader view read the same 32-bit texels. The first sees 24 bits of
    // depth and 8 of stencil, the second the depth bits alone, as a normalised value.
    EXPECT_EQ(dsv.Format, DXGI_FORMAT_D24_UNORM_S8_UINT);
    D3D11_SHADER_RESOURCE_VIEW_DESC srv;
    r.view.object->GetDesc(&srv);
    EXPECT_EQ(srv.Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    // Depth formats have no sRGB variant, so both fields hold the same view.
    EXPECT_EQ(r.view.object, r.srgb_view.object);
    device->dealloc(&t.resource);
}

TEST_F(D3D11RenderTargets, targets_start_zeroed_and_each_mip_clears_on_its_own) {
    RenderTargetDescription t = target_description(41, 0, 8, 8, 4);
    device->alloc(&t.resource);
    const D3DRenderTarget &r = *device->resources->render_target(t.resource.handle);
    ASSERT_EQ(r.target_views.size(), 4u);
    ASSERT_EQ(r.mip_views.size(), 4u);
    EXPECT_EQ(r.mips, 4u);
    // The levels are 8, 4, 2 and 1 texels wide, so 64, 16, 4 and 1 zeros are expected. Direct3D
    // does not promise any content for a texture created without data.
    for (u32 mip = 0; mip < 4; ++mip)
        EXPECT_EQ(read_texels(r.resource->resource, mip), std::vector<u32>((8 >> mip) * (8 >> mip), 0u))
            << mip;
    // Levels 1 and 3 are cleared and 0 and 2 left alone, so a view covering more than its own
    // level would show in a neighbour.
    clear(r.target_views[1].object, 1, 0, 0, 1);
    clear(r.target_views[3].object, 0, 0, 1, 1);
    EXPECT_EQ(read_texels(r.resource->resource, 0), std::vector<u32>(64, 0u));
    EXPECT_EQ(read_texels(r.resource->resource, 1), std::vector<u32>(16, rgba(255, 0, 0, 255)));
    EXPECT_EQ(read_texels(r.resource->resource, 2), std::vector<u32>(4, 0u));
    EXPECT_EQ(read_texels(r.resource->resource, 3), std::vector<u32>(1, rgba(0, 0, 255, 255)));
    D3D11_SHADER_RESOURCE_VIEW_DESC srv;
    r.mip_views[2].object->GetDesc(&srv);
    // The view starts at level 2 and holds one level, so a shader can read it while other levels
    // are bound as targets.
    EXPECT_EQ(srv.Texture2D.MostDetailedMip, 2u);
    EXPECT_EQ(srv.Texture2D.MipLevels, 1u);
    device->dealloc(&t.resource);
}

TEST_F(D3D11RenderTargets, a_buffer_target_is_a_structured_buffer_with_both_views) {
    RenderTargetDescription t = target_description(42, PIXEL_FORMAT_BUFFER_32F, 4, 2);
    device->alloc(&t.resource);
    const D3DRenderTarget &r = *device->resources->render_target(t.resource.handle);
    // 4 x 2 elements of one 4-byte float make 32 bytes.
    EXPECT_EQ(r.size, 32u);
    EXPECT_NE(r.view.object, nullptr);
    EXPECT_NE(r.unordered_view.object, nullptr);
    D3D11_BUFFER_DESC desc;
    static_cast<ID3D11Buffer *>(r.resource->resource)->GetDesc(&desc);
    EXPECT_EQ(desc.StructureByteStride, 4u);
    device->dealloc(&t.resource);
}

// Copies of a source within a frame: one per source handle and scope.
TEST_F(D3D11RenderTargets, the_copy_cache_copies_once_per_source_and_frame_and_reuses_entries) {
    D3DRenderTargetCopyCache &cache = *device->resources->copy_cache;
    D3DRenderContext &rc = *device->render_context;
    RenderTargetDescription a = target_description(43, 0, 4, 4), b = target_description(44, 0, 4, 4);
    b.name = a.name; // per-swap-chain instances share their name
    device->alloc(&a.resource);
    device->alloc(&b.resource);
    D3DRenderTarget &ra = *device->resources->render_target(a.resource.handle);
    D3DRenderTarget &rb = *device->resources->render_target(b.resource.handle);
    clear(ra.target_views[0].object, 0, 1, 0, 1);
    clear(rb.target_views[0].object, 1, 0, 1, 1);

    const auto copies = [&] {
        return d3d11::call_count(device->immediate, d3d11::ContextCall::CopyResource);
    };
    // Counts are compared with this starting value, so earlier copies on the context do not
    // matter.
    const u32 before = copies();
    D3DRenderTarget *first = cache.copy(rc, 0, a, ra);
    // Same scope and same handle within the frame: the entry is returned as it is, and the count
    // below rises by one, not two.
    EXPECT_EQ(cache.copy(rc, 0, a, ra), first);
    EXPECT_EQ(copies(), before + 1);
    D3DRenderTarget *other = cache.copy(rc, 0, b, rb); // same name, other handle: its own copy
    EXPECT_NE(other, first);
    EXPECT_EQ(copies(), before + 2);
    EXPECT_EQ(read_texels(first->resource->resource), std::vector<u32>(16, rgba(0, 255, 0, 255)));
    EXPECT_EQ(read_texels(other->resource->resource), std::vector<u32>(16, rgba(255, 0, 255, 255)));
    EXPECT_EQ(cache.find(D3DRenderTargetCopyCache::key(0, a.resource.handle))->copied_on, device->immediate);

    device->end_frame();
    const u32 entries = cache.entries.size();
    // Scope 1 has no entry yet, but both entries of the last frame have the right shape. Either
    // may be taken, so the test accepts both.
    D3DRenderTarget *reused = cache.copy(rc, 1, b, rb);
    EXPECT_TRUE(reused == first || reused == other);
    EXPECT_EQ(cache.entries.size(), entries); // an entry of the same shape serves it
    // Whichever entry was taken must now hold b's colour, so reuse still copies the source anew.
    EXPECT_EQ(read_texels(reused->resource->resource), std::vector<u32>(16, rgba(255, 0, 255, 255)));
    device->end_frame();
    device->dealloc(&a.resource);
    device->dealloc(&b.resource);
}

} // namespace
} // namespace tarrowen::test
