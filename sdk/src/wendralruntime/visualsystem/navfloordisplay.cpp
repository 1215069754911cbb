/*
 * Turns a floor's triangles, edges and links into coloured primitives, with more of them at higher
 * detail levels. DoBuild serves both a counting and a drawing pass, so each branch must count
 * exactly what it later pushes.
 */
#include "wendralruntime/visualsystem/navfloordisplay.h"

#include "wendralruntime/visualsystem/boxcorners.h"
#include "wendralruntime/visualsystem/displaycolors.h"

namespace Ostra {

Vec3f NavFloorDisplay::GetVertexPos(u32 vertex) const {
    const u8 *c = m_floor->vertexCoords + 2 * vertex;
    // Summing in 64-bit integers before the conversion gives the same x for a border vertex seen
    // from either cell. With a cell size of 12800, byte 100 in cell 0 and byte 0 in cell 1 both
    // give 12800.
    const float x = float(i64(m_cellPos[0]) * m_cellSize + i64(c[0]) * 128) * m_integerFactor;
    const float y = float(i64(m_cellPos[1]) * m_cellSize + i64(c[1]) * 128) * m_integerFactor;
    return {x, y, m_floor->altitudes[vertex]};
}

void NavFloorDisplay::Line(const Vec3f &a, const Vec3f &b, const VisualColor &color, float width) {
    if (m_mode == Mode_Counting)
        CountShape(0, 1, VisualShapeColor{VisualColor(), color});
    else
        PushLine(a, b, color, width);
}

void NavFloorDisplay::DoBuild() {
    const NavFloorDisplayData &floor = *m_floor;
    const VisualColor none;
    u32 lastTag = 0xFFFFFFFFu;
    VisualColor tagColor;
    for (u32 t = 0; t < floor.triangleCount; ++t) {
        const u16 *tv = floor.triangleVertices + 3 * t;
        if (m_mode == Mode_Counting) {
            CountShape(1, 0, VisualShapeColor{VisualColor(0, 0, 0, 255), none}); // tag colours are opaque
        } else {
            // Neighbouring triangles with the same tag reuse the looked-up colour.
            if (floor.triangleTags[t] != lastTag) {
                lastTag = floor.triangleTags[t];
                tagColor = floor.tagColors[lastTag];
                // The counting pass announced an opaque triangle, so the alpha must be 255
                // whatever the table holds.
                tagColor.a = 255;
            }
            PushTriangle(GetVertexPos(tv[0]), GetVertexPos(tv[1]), GetVertexPos(tv[2]),
                         VisualShapeColor{tagColor, none});
        }

        if (m_detailLevel == 0) continue;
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
                // Compares x, then y: the edge from (3,5) to (3,9) is drawn, its reverse is
                // skipped.
                if (a[0] > b[0] || (a[0] == b[0] && a[1] >= b[1])) continue;
                color = DisplayColors::DarkMagenta;
                break;
            }
            case NavEdgeType_Type6:
                color = DisplayColors::DarkOrange;
                break;
            default:
                // Skips the edge in both passes, as Line is never reached.
                continue;
            }
            Line(GetVertexPos(from), GetVertexPos(to), color, 1.0f);
        }
    }

    if (m_detailLevel != 2 || !floor.floorLinks) return;
    for (u32 l = 0; l < floor.floorLinkCount; ++l) {
        // Links are pairs of vertex indices: link 2 uses entries 4 and 5.
        const Vec3f p = GetVertexPos(floor.floorLinks[2 * l]);
        const Vec3f q = GetVertexPos(floor.floorLinks[2 * l + 1]);
        Vec3f start, end;
        PlaceLinkArrow(p, q, -1.2f, start, end);
        Line(p, start, DisplayColors::Cyan, 3.0f);
        Line(q, end, DisplayColors::Cyan, 3.0f);
        Line(start, end, DisplayColors::Cyan, 3.0f);
    }
}

} // namespace Ostra
