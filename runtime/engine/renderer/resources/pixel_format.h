#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The engine's pixel formats: the numbers render configurations, texture resources, DDS images and
// both render devices share. The names are the render configuration's where it has one.
enum PixelFormat : u32 {
    PIXEL_FORMAT_R8G8B8A8 = 0,
    PIXEL_FORMAT_R32F = 1,
    PIXEL_FORMAT_R16_SINT = 2,
    PIXEL_FORMAT_DEPTH_STENCIL = 3,
    PIXEL_FORMAT_BC1 = 4,
    PIXEL_FORMAT_BC2 = 5,
    PIXEL_FORMAT_BC3 = 6,
    PIXEL_FORMAT_BC4 = 7,
    PIXEL_FORMAT_BC5 = 8,
    PIXEL_FORMAT_BC6H_UF16 = 9,
    PIXEL_FORMAT_BC6H_SF16 = 10,
    PIXEL_FORMAT_BC7 = 11,
    PIXEL_FORMAT_R32G32B32A32F = 12,
    PIXEL_FORMAT_SHADOW_MAP = 13,
    PIXEL_FORMAT_BUFFER_32F = 14,
    PIXEL_FORMAT_R16F = 15,
    PIXEL_FORMAT_R16G16B16A16F = 16,
    PIXEL_FORMAT_R16_UNORM = 17,
    PIXEL_FORMAT_R8G8 = 18,
    PIXEL_FORMAT_R16G16_UNORM = 19,
    PIXEL_FORMAT_R16G16F = 20,
    PIXEL_FORMAT_R8 = 21,
    PIXEL_FORMAT_R32G32UINT = 22,
    PIXEL_FORMAT_R16UINT = 23,
    PIXEL_FORMAT_R32UINT = 24,
    PIXEL_FORMAT_R11G11B10F = 25,
    PIXEL_FORMAT_R32G32F = 26,
    PIXEL_FORMAT_R10G10B10A2_UNORM = 27,
    PIXEL_FORMAT_R16G16B16A16UINT = 28,
    // No format ("UNKNOWN"): a texture whose format comes from elsewhere.
    PIXEL_FORMAT_UNKNOWN = 29,
    // The formats with a layout are 0 to PIXEL_FORMAT_COUNT - 1.
    PIXEL_FORMAT_COUNT = 29,
};

// Bits per pixel, bytes per element (a pixel, or a 4 x 4 block) and whether the format is
// block-compressed (formats 4 to 11).
struct PixelFormatInfo {
    u32 bits;
    u32 bytes;
    bool block;
};

namespace pixel_format_detail {
constexpr PixelFormatInfo pixels(u32 bits) {
    return {bits, bits / 8, false};
}
constexpr PixelFormatInfo blocks(u32 bits, u32 block_bytes) {
    return {bits, block_bytes, true};
}
} // namespace pixel_format_detail

// Indexed by PixelFormat; the last entry, PIXEL_FORMAT_UNKNOWN, has no size.
inline constexpr PixelFormatInfo PIXEL_FORMAT_INFO[] = {
    pixel_format_detail::pixels(32),     pixel_format_detail::pixels(32),     pixel_format_detail::pixels(16),
    pixel_format_detail::pixels(32),     pixel_format_detail::blocks(4, 8),   pixel_format_detail::blocks(8, 16),
    pixel_format_detail::blocks(8, 16),  pixel_format_detail::blocks(4, 8),   pixel_format_detail::blocks(8, 16),
    pixel_format_detail::blocks(8, 16),  pixel_format_detail::blocks(8, 16),  pixel_format_detail::blocks(8, 16),
    pixel_format_detail::pixels(128),    pixel_format_detail::pixels(32),     pixel_format_detail::pixels(32),
    pixel_format_detail::pixels(16),     pixel_format_detail::pixels(64),     pixel_format_detail::pixels(16),
    pixel_format_detail::pixels(16),     pixel_format_detail::pixels(32),     pixel_format_detail::pixels(32),
    pixel_format_detail::pixels(8),      pixel_format_detail::pixels(64),     pixel_format_detail::pixels(16),
    pixel_format_detail::pixels(32),     pixel_format_detail::pixels(32),     pixel_format_detail::pixels(64),
    pixel_format_detail::pixels(32),     pixel_format_detail::pixels(64),     {0, 0, false},
};
static_assert(sizeof(PIXEL_FORMAT_INFO) / sizeof(PIXEL_FORMAT_INFO[0]) == PIXEL_FORMAT_UNKNOWN + 1,
              "one row per engine pixel format and one for none");

// PIXEL_FORMAT_UNKNOWN's entry (no size) for the unknown format and anything past it.
constexpr const PixelFormatInfo &pixel_format_info(u32 format) {
    return PIXEL_FORMAT_INFO[format < PIXEL_FORMAT_COUNT ? format : PIXEL_FORMAT_UNKNOWN];
}

// The formats a depth-stencil view is made for.
constexpr bool is_depth_format(u32 format) {
    return format == PIXEL_FORMAT_DEPTH_STENCIL || format == PIXEL_FORMAT_SHADOW_MAP;
}

} // namespace tarrowen
