#pragma once

#include "engine/renderer/resources/render_resource.h"

namespace tarrowen {

enum ImageKind : u32 {
    IMAGE_KIND_2D = 0,
    IMAGE_KIND_3D = 1, // volume
    IMAGE_KIND_CUBE = 2,
    IMAGE_KIND_2D_ARRAY = 4,
    IMAGE_KIND_CUBE_ARRAY = 5,
};

namespace dds {

enum : u32 { PIXEL_FORMAT_COUNT = 30, UNKNOWN_PIXEL_FORMAT = 29 };

// Bits per pixel, bytes per pixel or per 4 x 4 block, and whether the format is block-compressed.
struct PixelFormatInfo {
    u32 bits;
    u32 bytes;
    bool block;
};
// Format 29 (and anything past it) has no size.
PixelFormatInfo pixel_format_info(u32 format);

// The pixel format of a DXGI format; 29 for one without a code.
u32 pixel_format_from_dxgi(u32 dxgi);
// Bytes of one surface of w x h (each at least 1).
u64 surface_bytes(u32 width, u32 height, u32 bytes, bool block);
// Bytes of an image: faces x its mip levels, w, h and depth halving per level (at least 1).
u64 surface_size(u32 width, u32 height, u32 depth, u32 faces, u32 mip_levels, u32 bytes, bool block);
// Bytes of the image's top surface.
u64 surface_bytes(const DDSImage &image);

} // namespace dds
} // namespace tarrowen
