#include "d3d12_render_device/device/d3d12_texture_formats.h"

namespace tarrowen {

namespace {

constexpr TextureFormatInfo bits(u32 b) {
    return {b, b / 8, false};
}
constexpr TextureFormatInfo blocks(u32 bits_per_pixel, u32 block_bytes) {
    return {bits_per_pixel, block_bytes, true};
}

const D3D12TextureFormat FORMATS[TEXTURE_FORMAT_COUNT] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, bits(32)},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, bits(32)},
    {DXGI_FORMAT_R16_SINT, DXGI_FORMAT_R16_SINT, bits(16)},
    {DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, bits(64)},
    {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB, blocks(4, 8)},
    {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB, blocks(8, 16)},
    {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB, blocks(8, 16)},
    {DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_UNORM, blocks(4, 8)},
    {DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM, blocks(8, 16)},
    {DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_BC6H_UF16, blocks(8, 16)},
    {DXGI_FORMAT_BC6H_SF16, DXGI_FORMAT_BC6H_SF16, blocks(8, 16)},
    {DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB, blocks(8, 16)},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, bits(128)},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, bits(32)},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, bits(32)},
    {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, bits(16)},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, bits(64)},
    {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM, bits(16)},
    {DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_UNORM, bits(16)},
    {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16_UNORM, bits(32)},
    {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, bits(32)},
    {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, bits(8)},
    {DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_UINT, bits(64)},
    {DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16_UINT, bits(16)},
    {DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32_UINT, bits(32)},
    {DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT, bits(32)},
    {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, bits(64)},
    {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, bits(32)},
    {DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_UINT, bits(64)},
};

} // namespace

const D3D12TextureFormat *texture_format(u32 engine_format) {
    return engine_format < TEXTURE_FORMAT_COUNT ? &FORMATS[engine_format] : nullptr;
}

bool is_depth_format(u32 engine_format) {
    return engine_format == 3 || engine_format == 13;
}

DXGI_FORMAT typeless_format(DXGI_FORMAT f) {
    const u32 n = f;
    if (n == 2) return DXGI_FORMAT(1);
    if (n == 10) return DXGI_FORMAT(9);
    if (n == 16 || n == 17) return DXGI_FORMAT(15);
    if (n >= 19 && n <= 22) return DXGI_FORMAT(19);
    if (n == 28 || n == 29) return DXGI_FORMAT(27);
    if (n == 34 || n == 35) return DXGI_FORMAT(33);
    if (n >= 39 && n <= 41) return DXGI_FORMAT(39);
    if (n >= 44 && n <= 47) return DXGI_FORMAT(44);
    if (n == 49) return DXGI_FORMAT(48);
    if ((n >= 53 && n <= 57) || n == 59) return DXGI_FORMAT(53);
    if (n == 61 || n == 62) return DXGI_FORMAT(60);
    if (n == 71 || n == 72) return DXGI_FORMAT(70);
    if (n == 74 || n == 75) return DXGI_FORMAT(73);
    if (n == 77 || n == 78) return DXGI_FORMAT(76);
    if (n == 80) return DXGI_FORMAT(79);
    if (n == 83) return DXGI_FORMAT(82);
    if (n == 87 || n == 91) return DXGI_FORMAT(90);
    if (n == 98 || n == 99) return DXGI_FORMAT(97);
    return f;
}

DXGI_FORMAT depth_view_format(DXGI_FORMAT f) {
    const u32 n = f;
    if (n >= 19 && n <= 22) return DXGI_FORMAT(20);
    if (n >= 39 && n <= 41) return DXGI_FORMAT(40);
    if (n >= 44 && n <= 47) return DXGI_FORMAT(45);
    if (n == 53 || n == 55 || n == 56) return DXGI_FORMAT(55);
    return f;
}

DXGI_FORMAT unordered_access_format(DXGI_FORMAT f) {
    const u32 n = f;
    if (n >= 27 && n <= 29) return DXGI_FORMAT(28);
    if (n == 39 || n == 41) return DXGI_FORMAT(41);
    if (n == 87 || n == 90 || n == 91) return DXGI_FORMAT(87);
    if (n == 88 || n == 92 || n == 93) return DXGI_FORMAT(88);
    return f;
}

} // namespace tarrowen
