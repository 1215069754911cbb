#pragma once

#include "d3d12/d3d12.h"
#include "d3d12_render_device/device/d3d12_upload_batch.h"

namespace tarrowen {

// One engine texture format: its Direct3D format, the sRGB (or same) variant, and what staging
// needs of it.
struct D3D12TextureFormat {
    DXGI_FORMAT primary, variant;
    PixelFormatInfo info;
};

// Null for an index outside the table.
const D3D12TextureFormat *texture_format(u32 engine_format);

// The TYPELESS member of a format's family; the format itself when it has none.
DXGI_FORMAT typeless_format(DXGI_FORMAT format);
DXGI_FORMAT depth_view_format(DXGI_FORMAT format);
DXGI_FORMAT unordered_access_format(DXGI_FORMAT format);

} // namespace tarrowen
