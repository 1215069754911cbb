#pragma once

#include "d3d11/d3d11.h"
#include "foundation/types.h"

// The GPU crash diagnostics of this device: the shared binding (d3d12_render_device/d3d12_debug.h)
// with this device's removed reason and its own source name in the fatal texts.
namespace tarrowen::d3d_performance {

// At open: loads the library and, when it initialises, makes the immediate context's handle
// (0 otherwise).
u64 open(ID3D11Device *device, ID3D11DeviceContext *immediate);
// At destruction: gives the handle back and unloads the library.
void close(u64 context_handle);

} // namespace tarrowen::d3d_performance
