#pragma once

#include "engine/renderer/resources/pixel_format.h"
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

// The pixel format of a DXGI format; PIXEL_FORMAT_UNKNOWN for one without a code.
u32 pixel_format_from_dxgi(u32 dxgi);
// Bytes of one surface of w x h (each at least 1).
u64 surface_bytes(u32 width, u32 height, u32 bytes, bool block);
// Bytes of an image: faces x its mip levels, w, h and depth halving per level (at least 1).
u64 surface_size(u32 width, u32 height, u32 depth, u32 faces, u32 mip_levels, u32 bytes, bool block);
// Bytes of the image's top surface.
u64 surface_bytes(const DDSImage &image);

} // namespace dds
} // namespace tarrowen
