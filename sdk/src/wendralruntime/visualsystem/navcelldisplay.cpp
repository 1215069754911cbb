/*
 * Builds the floor through a sub-builder, then adds three thick red lines for each flagged
 * triangle edge. The same code serves the counting and the drawing pass, which must agree.
 */
#include "wendralruntime/visualsystem/navcelldisplay.h"

#include "wendralruntime/visualsystem/boxcorners.h"
#include "wendralruntime/visualsystem/displaycolors.h"

namespace Ostra {

void NavCellDisplay::DoBuild() {
    RunSubBuilder(m_floorDisplay);
    if (m_detailLevel != 2 || !m_edgeLinked) return;
    const NavFloorDisplayData &floor = *m_floorDisplay.m_floor;
    const VisualShapeColor red{VisualColor(), DisplayColors::Red};
    for (u32 t = 0; t < floor.triangleCount; ++t) {
        const u16 *tv = floor.triangleVertices + 3 * t;
        for (u32 e = 0; e < 3; ++e) {
            // Types above Paired are skipped, as are linked edges. Edge 1 of triangle 2 is entry 7
            // in both arrays.
            if (GetNavEdgeType(floor.edgeWords[3 * t + e]) > NavEdgeType_Paired || m_edgeLinked[3 * t + e])
                continue;
            if (m_mode == Mode_Counting) {
                // Must match the three PushLine calls below, since the host is told exact totals
                // beforehand.
                CountShape(0, 3, red);
                continue;
            }
            const Vec3f p = m_floorDisplay.GetVertexPos(tv[e]);
            const Vec3f q = m_floorDisplay.GetVertexPos(tv[(e + 1) % 3]);
            Vec3f start, end;
            PlaceLinkArrow(p, q, 1.2f, start, end);
            PushLine(p, start, DisplayColors::Red, 3.0f);
            PushLine(q, end, DisplayColors::Red, 3.0f);
            PushLine(start, end, DisplayColors::Red, 3.0f);
        }
    }
}

} // namespace Ostra
