#pragma once

namespace tarrowen {

// Makes the render interface open a D3DRenderDevice (the Direct3D 11 executable's main calls it
// before the application starts), with windows that can carry its swap chains, and lists the
// adapters in the system report.
void install_d3d11_render_device();

} // namespace tarrowen
