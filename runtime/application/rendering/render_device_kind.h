#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The render device this executable carries; main() sets it from the build's compile definition,
// and the renderer set-up fills that device's parameter record.
enum RenderDeviceKind : u32 { RENDER_DEVICE_D3D12 = 0, RENDER_DEVICE_D3D11 = 1 };
inline RenderDeviceKind render_device_kind = RENDER_DEVICE_D3D12;

} // namespace tarrowen
