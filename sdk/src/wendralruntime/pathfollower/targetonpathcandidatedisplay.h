#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListScope;

// The fill of the capsule drawn around a checked target-on-path candidate; a setting shared by
// every computer.
extern VisualColor g_targetOnPathCandidateCapsuleColor;

// A candidate's ray check as drawn: the line to it and a marker above it, green when the ray went
// through and red otherwise, and for a margin mode the capsule of that margin (scaled by the
// database's integer precision).
void DrawCandidateRay(DisplayListScope &list, const Vec3f &from, const Vec3f &candidate, u32 marginMode,
                      float integerPrecision, bool reached);

} // namespace Ostra
