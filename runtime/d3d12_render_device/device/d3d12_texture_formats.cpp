/*
 * Maps engine pixel formats to Direct3D formats and staging sizes, and Direct3D formats to their
 * relatives for storage, depth views and unordered access. The engine table is built at compile
 * time and read through texture_format; the other three functions are plain mappings over
 * DXGI_FORMAT numbers that return a format unchanged when they have no rule for it.
 */
#include "d3d12_render_device/device/d3d12_texture_formats.h"

namespace tarrowen {

namespace {

// Primary and variant (sRGB where there is one) Direct3D format of each engine format.
struct Columns {
    DXGI_FORMAT primary, variant;
};
// A row's position is its engine format number, so rows must keep the order of the engine's
// enumeration.
constexpr Columns COLUMNS[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT},
    {DXGI_FORMAT_R16_SINT, DXGI_FORMAT_R16_SINT},
    {DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS},
    {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
    {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
    {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
    {DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_UNORM},
    {DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM},
    {DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_BC6H_UF16},
    {DXGI_FORMAT_BC6H_SF16, DXGI_FORMAT_BC6H_SF16},
    {DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT},
    {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
    {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
    {DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_UNORM},
    {DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16_UNORM},
    {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT},
    {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM},
    {DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_UINT},
    {DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16_UINT},
    {DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32_UINT},
    {DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT},
    {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT},
    {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM},
    {DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_UINT},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof(COLUMNS) / sizeof(COLUMNS[0]) == PIXEL_FORMAT_COUNT, "one row per engine pixel format");

// Staging sizes come from the engine's format table, but for the depth-stencil format: this
// device's resource for it (R32_FLOAT_X8X24) holds 64 bits a pixel.
constexpr PixelFormatInfo staging_info(u32 format) {
    return format == PIXEL_FORMAT_DEPTH_STENCIL ? PixelFormatInfo{64, 8, false} : pixel_format_info(format);
}

struct FormatTable {
    D3D12TextureFormat formats[PIXEL_FORMAT_COUNT];
};
// Joins each row with its staging sizes under the same index.
constexpr FormatTable make_formats() {
    FormatTable t = {};
    for (u32 i = 0; i < PIXEL_FORMAT_COUNT; ++i)
        t.formats[i] = {COLUMNS[i].primary, COLUMNS[i].variant, staging_info(i)};
    return t;
}
constexpr FormatTable FORMATS = make_formats();

} // namespace

// Null for a number outside the table. The pointer refers to constant static data, so callers may
// keep it and never free it.
const D3D12TextureFormat *texture_format(u32 engine_format) {
    return engine_format < PIXEL_FORMAT_COUNT ? &FORMATS.formats[engine_format] : nullptr;
}

// Gives the typeless parent of a format family, so that one resource can carry views of several
// members. BC1 and its sRGB form, 71 and 72, both become 70. Formats without a rule, such as the
// BC6H pair 95 and 96, keep their own type.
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

// Picks the depth member of a family: 39 to 41 become D32_FLOAT (40), and 44 to 47 become
// D24_UNORM_S8_UINT (45). Of the 16-bit family just the typeless, depth and UNORM members map to
// D16_UNORM (55).
DXGI_FORMAT depth_view_format(DXGI_FORMAT f) {
    const u32 n = f;
    if (n >= 19 && n <= 22) return DXGI_FORMAT(20);
    if (n >= 39 && n <= 41) return DXGI_FORMAT(40);
    if (n >= 44 && n <= 47) return DXGI_FORMAT(45);
    if (n == 53 || n == 55 || n == 56) return DXGI_FORMAT(55);
    return f;
}

// Direct3D has no unordered access through sRGB formats, so typeless and sRGB members go to the
// plain UNORM one: 27 to 29 give 28. R32_TYPELESS becomes R32_FLOAT (41).
DXGI_FORMAT unordered_access_format(DXGI_FORMAT f) {
    const u32 n = f;
    if (n >= 27 && n <= 29) return DXGI_FORMAT(28);
    if (n == 39 || n == 41) return DXGI_FORMAT(41);
    if (n == 87 || n == 90 || n == 91) return DXGI_FORMAT(87);
    if (n == 88 || n == 92 || n == 93) return DXGI_FORMAT(88);
    return f;
}

} // namespace tarrowen
