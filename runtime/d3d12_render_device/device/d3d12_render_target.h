#pragma once

#include "d3d12_render_device/device/d3d12_resource_context.h"

namespace tarrowen::render_target {

enum ViewLayout : u32 { TWO_SETS = 1u << 16, UNORDERED_ACCESS = 1u << 17, DEPTH_STENCIL = 1u << 18 };

// The creator, releaser and zero-fill of render targets (types 1 and 2).
void install_creators(d3d12_resource_creator *creators);

} // namespace tarrowen::render_target
