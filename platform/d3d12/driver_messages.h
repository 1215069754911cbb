#pragma once

namespace tarrowen::d3d12 {

// vkd3d writes its "fixme:" and "warn:" notes to the standard error by default: a game's output
// gets only its errors unless VKD3D_DEBUG or VKD3D_SHADER_DEBUG ask for more. Call at process
// start, before other threads read the environment.
void quiet_driver_messages();

} // namespace tarrowen::d3d12
