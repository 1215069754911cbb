#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// Where a ray-can-go walk tests its margin in each triangle it enters: on the half-edge it leaves
// by, or on the other half-edge the ray does not leave by (tested before the exit is taken).
enum class RayCanGoMarginSide : u32 { Exit, OtherEdge };

} // namespace Ostra
