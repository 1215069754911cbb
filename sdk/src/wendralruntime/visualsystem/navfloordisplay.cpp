#include "wendralruntime/visualsystem/navfloordisplay.h"

#include "wendralruntime/visualsystem/boxcorners.h"
#include "wendralruntime/visualsystem/displaycolors.h"

namespace Ostra {

Vec3f NavFloorDisplay::GetVertexPos(u32 vertex) const {
    const u8 *c = m_floor->vertexCoords + 2 * vertex;
    const float x = float(m_cellPos[0] * m_cellSize + i32(c[0]) * 128) * m_integerFactor;
    const float y = float(m_cellPos[1] * m_cellSize + i32(c[1]) * 128) * m_integerFactor;
    return {x, y, m_floor->altitudes[vertex]};
}

void NavFloorDisplay::DisplayInto(IVisualGeometryBuilder &target) const {
    const NavFloorDisplayData &floor = *m_floor;
    const VisualColor none;
    u32 lastTag = 0xFFFFFFFFu;
    VisualColor tagColor;
    for (u32 t = 0; t < floor.triangleCount; ++t) {
        const u16 *tv = floor.triangleVertices + 3 * t;
        if (target.m_pass == Pass_Building && floor.triangleTags[t] != lastTag) {
            lastTag = floor.triangleTags[t];
            tagColor = floor.tagColors[lastTag];
            tagColor.a = 255;
        } else if (target.m_pass == Pass_Counting) {
            tagColor = VisualColor(0, 0, 0, 255); // counts as opaque like every tag colour
        }
        target.PushTriangle(GetVertexPos(tv[0]), GetVertexPos(tv[1]), GetVertexPos(tv[2]), tagColor, none);

        if (target.m_detailLevel <= 0) continue;
        for (u32 e = 0; e < 3; ++e) {
            const u16 from = tv[e], to = tv[(e + 1) % 3];
            VisualColor color;
            switch (GetNavEdgeType(floor.edgeWords[3 * t + e])) {
            case NavEdgeType_Type0:
            case NavEdgeType_Type1:
                color = DisplayColors::DarkGreen;
                break;
            case NavEdgeType_Paired: {
                // Both triangles list a shared edge; only the side starting at the smaller vertex draws.
                const u8 *a = floor.vertexCoords + 2 * from;
                const u8 *b = floor.vertexCoords + 2 * to;
                if (a[0] > b[0] || (a[0] == b[0] && a[1] >= b[1])) continue;
                color = DisplayColors::DarkMagenta;
                break;
            }
            case NavEdgeType_Type6:
                color = DisplayColors::DarkOrange;
                break;
            default:
                continue;
            }
            target.PushLine(GetVertexPos(from), GetVertexPos(to), color, 1.0f);
        }
    }

    if (target.m_detailLevel != 2 || !floor.floorLinks) return;
    for (u32 l = 0; l < floor.floorLinkCount; ++l) {
        const Vec3f p = GetVertexPos(floor.floorLinks[2 * l]);
        const Vec3f q = GetVertexPos(floor.floorLinks[2 * l + 1]);
        Vec3f start, end;
        PlaceLinkArrow(p, q, -1.2f, start, end);
        target.PushLine(p, start, DisplayColors::Cyan, 3.0f);
        target.PushLine(q, end, DisplayColors::Cyan, 3.0f);
        target.PushLine(start, end, DisplayColors::Cyan, 3.0f);
    }
}

} // namespace Ostra
