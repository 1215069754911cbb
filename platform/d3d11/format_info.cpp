/*
 * Answers questions about DXGI formats by number: their family, their size, and whether a view may
 * reinterpret a resource. Lookups try the BGR formats first, because their numbers interleave, and
 * then search a table of number ranges.
 */
#include "d3d11/format_info.h"

namespace tarrowen::d3d11 {

namespace {

// Families are runs of consecutive format numbers headed by their typeless member.
struct FormatRun {
    // Both ends are inclusive, and first is also the value that format_family returns.
    u16 first;
    u16 last;
    // Bytes in one square of block by block texels: a single texel when block is 1, a 4x4
    // compressed block when it is 4.
    u8 bytes;
    u8 block;
};

const FormatRun FORMAT_RUNS[] = {
    {1, 4, 16, 1},    // R32G32B32A32
    {5, 8, 12, 1},    // R32G32B32
    {9, 14, 8, 1},    // R16G16B16A16
    {15, 18, 8, 1},   // R32G32
    {19, 22, 8, 1},   // R32G8X24, D32_FLOAT_S8X24_UINT
    {23, 25, 4, 1},   // R10G10B10A2
    {26, 26, 4, 1},   // R11G11B10_FLOAT
    {27, 32, 4, 1},   // R8G8B8A8
    {33, 38, 4, 1},   // R16G16
    {39, 43, 4, 1},   // R32, D32_FLOAT
    {44, 47, 4, 1},   // R24G8, D24_UNORM_S8_UINT
    {48, 52, 2, 1},   // R8G8
    {53, 59, 2, 1},   // R16, D16_UNORM
    {60, 64, 1, 1},   // R8
    {65, 65, 1, 1},   // A8_UNORM
    {67, 67, 4, 1},   // R9G9B9E5_SHAREDEXP
    {70, 72, 8, 4},   // BC1
    {73, 75, 16, 4},  // BC2
    {76, 78, 16, 4},  // BC3
    {79, 81, 8, 4},   // BC4
    {82, 84, 16, 4},  // BC5
    {85, 85, 2, 1},   // B5G6R5_UNORM
    {86, 86, 2, 1},   // B5G5R5A1_UNORM
    {94, 96, 16, 4},  // BC6H
    {97, 99, 16, 4},  // BC7
    {115, 115, 2, 1}, // B4G4R4A4_UNORM
};

// B8G8R8A8 and B8G8R8X8 are not consecutive: UNORM 87/88, TYPELESS 90/92, UNORM_SRGB 91/93.
DXGI_FORMAT bgr_family(u32 f) {
    if (f == 87 || f == 90 || f == 91) return DXGI_FORMAT(90);
    if (f == 88 || f == 92 || f == 93) return DXGI_FORMAT(92);
    // Zero, so callers can use the result as a yes or no.
    return DXGI_FORMAT_UNKNOWN;
}

const FormatRun *format_run(u32 f) {
    for (const FormatRun &run : FORMAT_RUNS)
        if (f >= run.first && f <= run.last) return &run;
    // Numbers in the gaps between runs, 0 among them, have no entry.
    return nullptr;
}

} // namespace

DXGI_FORMAT format_family(DXGI_FORMAT format) {
    if (const DXGI_FORMAT bgr = bgr_family(format)) return bgr;
    const FormatRun *run = format_run(format);
    // A format outside the table is its own family.
    return run ? DXGI_FORMAT(run->first) : format;
}

// DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS and similar partly typed formats give false despite their
// names, so they pass as views of their typeless family.
bool is_typeless(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R32G32_TYPELESS:
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_R10G10B10A2_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R16G16_TYPELESS:
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_R8G8_TYPELESS:
    case DXGI_FORMAT_R16_TYPELESS:
    case DXGI_FORMAT_R8_TYPELESS:
    case DXGI_FORMAT_BC1_TYPELESS:
    case DXGI_FORMAT_BC2_TYPELESS:
    case DXGI_FORMAT_BC3_TYPELESS:
    case DXGI_FORMAT_BC4_TYPELESS:
    case DXGI_FORMAT_BC5_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_BC6H_TYPELESS:
    case DXGI_FORMAT_BC7_TYPELESS:
        return true;
    default:
        return false;
    }
}

// Typeless parents such as DXGI_FORMAT_R24G8_TYPELESS give false.
bool is_depth_format(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || format == DXGI_FORMAT_D32_FLOAT ||
           format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D16_UNORM;
}

FormatSize format_size(DXGI_FORMAT format) {
    const u32 f = bgr_family(format) ? 87 : u32(format);
    if (f == 87) return {4, 1};
    const FormatRun *run = format_run(f);
    // Zero bytes marks an unknown size. Format 71 falls in the run 70 to 72 and gives 8 bytes for
    // each 4x4 block.
    return run ? FormatSize{run->bytes, run->block} : FormatSize{0, 1};
}

// A typeless resource 27 accepts view 28, as both have family 27. A resource of 28 refuses view
// 29, because a typed resource accepts only its own format.
bool view_format_allowed(DXGI_FORMAT resource, DXGI_FORMAT view) {
    if (view == resource) return true;
    return is_typeless(resource) && !is_typeless(view) && format_family(view) == format_family(resource);
}

} // namespace tarrowen::d3d11
