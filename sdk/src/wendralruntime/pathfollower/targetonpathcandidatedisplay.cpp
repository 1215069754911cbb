/*
 * Draws one candidate ray as a line with a one-unit upright mark at the candidate, green when
 * reached and red otherwise, plus a capsule for margin modes that have a radius.
 */
#include "wendralruntime/pathfollower/targetonpathcandidatedisplay.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

VisualColor g_targetOnPathCandidateCapsuleColor(168, 51, 54, 0);

void DrawCandidateRay(DisplayListScope &list, const Vec3f &from, const Vec3f &candidate, u32 marginMode,
                      float integerPrecision, bool reached) {
    // The margin of each margin mode, in integer coordinates.
    static constexpr float MarginRadii[] = {0, 10, 15, 45, 35, 30, 10};
    const VisualColor color = reached ? VisualColor(0, 255, 0) : VisualColor(255, 0, 0);
    list.PushLine(from, candidate, color, 1.0f);
    list.PushLine(candidate, Vec3f{candidate.x, candidate.y, candidate.z + 1.0f}, color, 1.0f);
    // Also keeps the table index in range; such modes show only the lines.
    if (marginMode == 0 || marginMode >= sizeof(MarginRadii) / sizeof(MarginRadii[0])) return;
    // Mode 2 with a precision of 0.01 gives a radius of 0.15.
    list.PushCapsule(from, candidate, MarginRadii[marginMode] * integerPrecision, 24,
                     VisualShapeColor{g_targetOnPathCandidateCapsuleColor, color});
}

} // namespace Ostra
