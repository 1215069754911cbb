#pragma once

#include "d3d12/d3d12.h"

namespace tarrowen::d3d11 {

// The typeless format heading `format`'s family (R8G8B8A8_TYPELESS for R8G8B8A8_UNORM_SRGB,
// R24G8_TYPELESS for D24_UNORM_S8_UINT ...); a format of no family is its own.
DXGI_FORMAT format_family(DXGI_FORMAT format);
// The heads of families only: R24_UNORM_X8_TYPELESS and its like are view formats.
bool is_typeless(DXGI_FORMAT format);
bool is_depth_format(DXGI_FORMAT format);

// Bytes per texel, or per 4x4 block for block-compressed formats (`block` 4, else 1); 0 for
// formats this layer does not know.
struct FormatSize {
    u32 bytes;
    u32 block;
};
FormatSize format_size(DXGI_FORMAT format);

// A view format is allowed when it is the resource's, or the resource's format is typeless and
// the view's is a typed member of its family.
bool view_format_allowed(DXGI_FORMAT resource, DXGI_FORMAT view);

} // namespace tarrowen::d3d11
