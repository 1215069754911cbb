#pragma once

namespace tarrowen {

// Makes the render interface open a D3D12RenderDevice (the Direct3D 12 executable's main calls it
// before the application starts), with windows that can carry its swap chains.
void install_d3d12_render_device();

} // namespace tarrowen
