/*
 * Maps an engine pixel format number to the DXGI formats of its resource and views, and works out
 * the memory layout of one texture level. The table is built at compile time, so a lookup is a
 * bounds check and an index. The depth view and pitch functions keep no state and take a DXGI
 * format or a format description instead of the engine number.
 */
#include "d3d11_render_device/d3d_texture.h"

namespace tarrowen {

namespace {

#define F(name) DXGI_FORMAT_##name
struct Columns {
    DXGI_FORMAT resource, linear, srgb;
};
// The row position is the engine format number, so swapping two rows still compiles but gives both
// formats the wrong views. Where a format has no sRGB variant, the third column repeats the
// second.
constexpr Columns COLUMNS[] = {
    {F(R8G8B8A8_TYPELESS), F(R8G8B8A8_UNORM), F(R8G8B8A8_UNORM_SRGB)},
    {F(R32_TYPELESS), F(R32_FLOAT), F(R32_FLOAT)},
    {F(R16_TYPELESS), F(R16_SINT), F(R16_SINT)},
    {F(R24G8_TYPELESS), F(R24_UNORM_X8_TYPELESS), F(R24_UNORM_X8_TYPELESS)},
    {F(BC1_TYPELESS), F(BC1_UNORM), F(BC1_UNORM_SRGB)},
    {F(BC2_TYPELESS), F(BC2_UNORM), F(BC2_UNORM_SRGB)},
    {F(BC3_TYPELESS), F(BC3_UNORM), F(BC3_UNORM_SRGB)},
    {F(BC4_TYPELESS), F(BC4_UNORM), F(BC4_UNORM)},
    {F(BC5_TYPELESS), F(BC5_UNORM), F(BC5_UNORM)},
    {F(BC6H_TYPELESS), F(BC6H_UF16), F(BC6H_UF16)},
    {F(BC6H_TYPELESS), F(BC6H_SF16), F(BC6H_SF16)},
    {F(BC7_TYPELESS), F(BC7_UNORM), F(BC7_UNORM_SRGB)},
    {F(R32G32B32A32_TYPELESS), F(R32G32B32A32_FLOAT), F(R32G32B32A32_FLOAT)},
    {F(R32_TYPELESS), F(R32_FLOAT), F(R32_FLOAT)},
    {F(R32_TYPELESS), F(R32_FLOAT), F(R32_FLOAT)},
    {F(R16_TYPELESS), F(R16_FLOAT), F(R16_FLOAT)},
    {F(R16G16B16A16_TYPELESS), F(R16G16B16A16_FLOAT), F(R16G16B16A16_FLOAT)},
    {F(R16_TYPELESS), F(R16_UNORM), F(R16_UNORM)},
    {F(R8G8_TYPELESS), F(R8G8_UNORM), F(R8G8_UNORM)},
    {F(R16G16_TYPELESS), F(R16G16_UNORM), F(R16G16_UNORM)},
    {F(R16G16_TYPELESS), F(R16G16_FLOAT), F(R16G16_FLOAT)},
    {F(R8_TYPELESS), F(R8_UNORM), F(R8_UNORM)},
    {F(R32G32_TYPELESS), F(R32G32_UINT), F(R32G32_UINT)},
    {F(R16_TYPELESS), F(R16_UINT), F(R16_UINT)},
    {F(R32_TYPELESS), F(R32_UINT), F(R32_UINT)},
    {F(R11G11B10_FLOAT), F(R11G11B10_FLOAT), F(R11G11B10_FLOAT)},
    {F(R32G32_TYPELESS), F(R32G32_FLOAT), F(R32G32_FLOAT)},
    {F(R10G10B10A2_TYPELESS), F(R10G10B10A2_UNORM), F(R10G10B10A2_UNORM)},
    {F(R16G16B16A16_TYPELESS), F(R16G16B16A16_UINT), F(R16G16B16A16_UINT)},
};
static_assert(sizeof(COLUMNS) / sizeof(COLUMNS[0]) == PIXEL_FORMAT_COUNT, "one row per engine pixel format");
#undef F

struct FormatTable {
    D3DPixelFormat formats[PIXEL_FORMAT_COUNT];
};
constexpr FormatTable make_formats() {
    FormatTable t = {};
    for (u32 i = 0; i < PIXEL_FORMAT_COUNT; ++i)
        t.formats[i] = {COLUMNS[i].resource, COLUMNS[i].linear, COLUMNS[i].srgb, pixel_format_info(i)};
    return t;
}
constexpr FormatTable FORMATS = make_formats();

} // namespace

// The pointer leads into the static table, so it stays valid and needs no release. A number past
// the last row gives null.
const D3DPixelFormat *d3d_pixel_format(u32 format) {
    return format < PIXEL_FORMAT_COUNT ? &FORMATS.formats[format] : nullptr;
}

// Depth views need a D format, while the resource may be typeless so that shaders can read it too.
// A format without a case comes back unchanged.
DXGI_FORMAT depth_stencil_view_format(DXGI_FORMAT resource) {
    switch (resource) {
    case DXGI_FORMAT_R24G8_TYPELESS:
        return DXGI_FORMAT_D24_UNORM_S8_UINT;
    case DXGI_FORMAT_R16_TYPELESS:
        return DXGI_FORMAT_D16_UNORM;
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
        return DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_R32_FLOAT:
        return DXGI_FORMAT_D32_FLOAT;
    default:
        return resource;
    }
}

// Block formats count 4-texel blocks, rounded up: width 10 gives (10 + 3) / 4 = 3 blocks, or 24
// bytes at 8 bytes a block. A width of 0 counts as one block or one texel.
u32 level_row_pitch(const PixelFormatInfo &f, u32 width) {
    if (f.block) return ((width + 3) / 4 > 1 ? (width + 3) / 4 : 1) * f.bytes;
    return (width > 1 ? width : 1) * f.bits / 8;
}

// Counts rows of memory, so a block format of height 10 has 3 rows.
u32 level_rows(const PixelFormatInfo &f, u32 height) {
    if (f.block) return (height + 3) / 4 > 1 ? (height + 3) / 4 : 1;
    return height > 1 ? height : 1;
}

} // namespace tarrowen
