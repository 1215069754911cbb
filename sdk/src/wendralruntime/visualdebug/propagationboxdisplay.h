#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListScope;

// The box a path finder propagated in: the segment from start to destination widened by
// `extent` on every side, 100 below and above their altitudes, as four grey walls carrying
// no-entry signs, with black lines from its ends' corners to start and destination.
void DisplayPropagationBox(DisplayListScope &scope, const Vec3f &start, const Vec3f &dest, float extent);
// The no-entry sign of one such wall, standing from a to b between the two altitudes.
void DisplayWallMarker(DisplayListScope &scope, const Vec3f &a, const Vec3f &b, float bottom, float top);

} // namespace Ostra
