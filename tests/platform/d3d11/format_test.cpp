/*
 * Checks against a live Direct3D 11 device that block-compressed, colour and depth formats can be
 * created, viewed and filled. One test walks a table, making a texture and then a shader-resource
 * view for each row. The other sends known bytes through creation, a partial update and a copy to
 * a staging texture, then compares what it maps back. Both use the device from the shared fixture,
 * and the second also its context; each releases its own COM objects.
 */
#include "platform/d3d11/d3d11_test_device.h"

#include <cstring>

namespace tarrowen::test {
namespace {

using D3D11Formats = D3D11Test;

// The resource formats of the render device's pixel formats, made as its texture creator makes
// them: sampled textures, and render or depth targets that are sampled too.
TEST_F(D3D11Formats, the_render_device_formats_make_textures_and_targets) {
    // A typeless resource fixes only the bit layout, so the view must name a readable format of
    // the same family. R24G8_TYPELESS, for instance, is read as R24_UNORM_X8_TYPELESS, which
    // exposes just the depth bits. R11G11B10_FLOAT has no typeless form, so that row repeats one
    // format.
    struct Case {
        DXGI_FORMAT format;
        UINT bind;
        DXGI_FORMAT view; // the shader-resource view's format
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {DXGI_FORMAT_B8G8R8A8_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
        {DXGI_FORMAT_BC1_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_BC1_UNORM_SRGB},
        {DXGI_FORMAT_BC2_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_BC2_UNORM},
        {DXGI_FORMAT_BC3_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_BC3_UNORM_SRGB},
        {DXGI_FORMAT_BC4_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_BC4_UNORM},
        {DXGI_FORMAT_BC5_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_BC5_UNORM},
        {DXGI_FORMAT_BC6H_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_BC6H_UF16},
        {DXGI_FORMAT_BC7_TYPELESS, D3D11_BIND_SHADER_RESOURCE, DXGI_FORMAT_BC7_UNORM_SRGB},
        {DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
        {DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R32_FLOAT},
        {DXGI_FORMAT_R16_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R16_UNORM},
        {DXGI_FORMAT_R16_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R16_SINT},
        {DXGI_FORMAT_R32G32B32A32_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R32G32B32A32_FLOAT},
        {DXGI_FORMAT_R16G16B16A16_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R16G16B16A16_FLOAT},
        {DXGI_FORMAT_R16G16B16A16_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R16G16B16A16_UINT},
        {DXGI_FORMAT_R16_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R16_FLOAT},
        {DXGI_FORMAT_R8G8_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R8G8_UNORM},
        {DXGI_FORMAT_R16G16_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R16G16_FLOAT},
        {DXGI_FORMAT_R8_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R8_UNORM},
        {DXGI_FORMAT_R32G32_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R32G32_FLOAT},
        {DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R32_UINT},
        {DXGI_FORMAT_R11G11B10_FLOAT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R11G11B10_FLOAT},
        {DXGI_FORMAT_R10G10B10A2_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R10G10B10A2_UNORM},
        {DXGI_FORMAT_R32G32_TYPELESS, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
         DXGI_FORMAT_R32G32_UINT},
    };
    for (const Case &c : cases) {
        // Zero mip levels asks for the full chain, which is seven levels for 64 x 64. Six array
        // slices with the cube flag make one cube map.
        D3D11_TEXTURE2D_DESC desc = {
            64, 64, 0, 6, c.format, {1, 0}, D3D11_USAGE_DEFAULT, c.bind, 0, D3D11_RESOURCE_MISC_TEXTURECUBE};
        // The comparison is exact: a row with any further bind flag becomes a single 2D texture,
        // while sampled-only rows stay cubes.
        if (c.bind != D3D11_BIND_SHADER_RESOURCE) {
            desc.ArraySize = 1;
            desc.MiscFlags = 0;
        }
        ID3D11Texture2D *made = nullptr;
        // A failure here ends the test, since the view below needs the texture; a failed view is
        // only recorded and the loop goes on.
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &made), S_OK) << c.format << " bind " << c.bind;
        D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
        srv.Format = c.view;
        srv.ViewDimension =
            desc.ArraySize == 6 ? D3D11_SRV_DIMENSION_TEXTURECUBE : D3D11_SRV_DIMENSION_TEXTURE2D;
        // Starts at mip 0 and takes all remaining levels. The cube member of this union begins
        // with the same two fields, so the assignment serves both dimensions.
        srv.Texture2D = {0, ~0u};
        ID3D11ShaderResourceView *view = nullptr;
        EXPECT_EQ(device->CreateShaderResourceView(made, &srv, &view), S_OK) << c.view;
        if (view) view->Release();
        made->Release();
    }
}

TEST_F(D3D11Formats, block_compressed_levels_upload_and_update_by_blocks) {
    // An 8 x 8 BC1 texture of two levels: 2 x 2 blocks, then one block (of a 4 x 4 level).
    u8 level0[4 * 8], level1[8];
    // Level 0 holds 0 to 31 and level 1 holds 0xa0 to 0xa7, so a block landing in the wrong place
    // or level shows up in the comparisons.
    for (u32 i = 0; i < sizeof level0; ++i)
        level0[i] = u8(i);
    for (u32 i = 0; i < sizeof level1; ++i)
        level1[i] = u8(0xa0 + i);
    // Pitches count bytes per row of blocks, not texels: two 8-byte blocks give 16, one gives 8.
    const D3D11_SUBRESOURCE_DATA data[2] = {{level0, 16, 0}, {level1, 8, 0}};
    D3D11_TEXTURE2D_DESC desc = {
        8, 8, 2, 1, DXGI_FORMAT_BC1_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D *texture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, data, &texture), S_OK);
    // The block at (4, 0) of level 0 is replaced.
    const u8 patch[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The box is in texels with exclusive ends, and must fall on 4-texel block edges. Here it
    // covers bytes 8 to 15 of level 0.
    const D3D11_BOX box = {4, 0, 0, 8, 4, 1};
    context->UpdateSubresource(texture, 0, &box, patch, 8, 0);

    // Size, levels and format stay as they were because CopyResource needs them to match; a
    // staging texture may have no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D *staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    context->CopyResource(staging, texture);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Without the do-not-wait flag, a read map blocks until the queued copy has finished.
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const u8 *rows = static_cast<const u8 *>(mapped.pData);
    EXPECT_EQ(memcmp(rows, level0, 8), 0);
    EXPECT_EQ(memcmp(rows + 8, patch, 8), 0);
    // The second block row is found through RowPitch, as the driver may pad rows beyond 16 bytes.
    EXPECT_EQ(memcmp(rows + mapped.RowPitch, level0 + 16, 16), 0);
    context->Unmap(staging, 0);
    // Subresource 1 is mip 1 of the only slice, which the update to level 0 must leave unchanged.
    ASSERT_EQ(context->Map(staging, 1, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(memcmp(mapped.pData, level1, 8), 0);
    context->Unmap(staging, 1);
    staging->Release();
    texture->Release();
}

} // namespace
} // namespace tarrowen::test
