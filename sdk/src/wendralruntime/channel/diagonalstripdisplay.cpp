/*
 * Draws a strip as eight separate debug lists, going over all corners once per list. Each pass
 * keeps the latest raised position of either side, from which border lines, diagonals and
 * triangles are built, so corners have to be visited in strip order. The caller's id record is
 * read and updated, which lets the next drawing address the same lists.
 */
#include "wendralruntime/channel/diagonalstripdisplay.h"

#include "wendralruntime/channel/diagonalstrip.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

namespace {

// Indexed by the List values below, as are the stored ids; the three must keep the same order and
// count.
const char *const ListNames[DiagonalStripDisplayListIds::Count] = {"Result - Left",
                                                                   "Result - Right",
                                                                   "Result - Corners",
                                                                   "Result - Corner NearestOpposite",
                                                                   "Result - Disk To NearestOpposite",
                                                                   "Result - Diagonals",
                                                                   "Result - CornerIdx",
                                                                   "Result - Interior"};

enum List : u32 {
    List_Left,
    List_Right,
    List_Corners,
    List_NearestOpposite,
    List_DiskToNearestOpposite,
    List_Diagonals,
    List_CornerIdx,
    List_Interior
};

// Lifts the drawing by the configured offset; the strip's own positions stay as they are.
Vec3f Raised(const Vec3f &p, float dz) {
    return {p.x, p.y, p.z + dz};
}

} // namespace

void DiagonalStrip::Display(DisplayListManager *manager, const DiagonalStripDisplayConfig &config,
                            DiagonalStripDisplayListIds &ids) const {
    if (!manager) return;
    const u32 count = GetCount();
    const float dz = config.m_altitudeOffset;
    for (u32 l = 0; l < DiagonalStripDisplayListIds::Count; ++l) {
        DisplayListScope list(manager, true);
        // A list that does not open is skipped with its stored id unchanged, and the others are
        // still drawn.
        if (!list.IsOpen()) continue;
        ids.m_ids[l] = list.SetPersistentNameGroupAndId(ListNames[l], "DiagonalStrip", ids.m_ids[l]);
        // The list has been named by now, so an empty strip still yields its lists, without
        // content.
        if (count == 0) continue;
        // Both sides start from corner 0, because the two start corners share one position. The
        // loop therefore begins at 1, and corner 0 gets no circle or number of its own.
        Vec3f lastLeft = Raised(m_corners[0].m_position, dz), lastRight = lastLeft;
        for (u32 i = 1; i < count; ++i) {
            const DiagonalStripCorner &corner = m_corners[i];
            // Whatever is not left is drawn as right, an untyped corner included.
            const bool left = corner.m_type == DiagonalStripCorner::Type_Left;
            const Vec3f p = Raised(corner.m_position, dz);
            const VisualColor &color = left ? config.m_leftColor : config.m_rightColor;
            const float r = corner.m_radius;
            switch (l) {
            case List_Left:
                if (left) list.PushLine(lastLeft, p, color);
                break;
            case List_Right:
                if (!left) list.PushLine(lastRight, p, color);
                break;
            case List_Corners:
                list.PushCircle(p, r, 24, {VisualColor(), color});
                list.PushLine({p.x - r, p.y, p.z}, {p.x + r, p.y, p.z}, color);
                list.PushLine({p.x, p.y - r, p.z}, {p.x, p.y + r, p.z}, color);
                list.PushTextFormat({p.x + r, p.y, p.z}, config.m_textColor, "%u", i);
                break;
            case List_NearestOpposite:
                if (!corner.m_hasNearestOpposite) break;
                // Compares in plan only; a triangle with its tip on the corner would be too thin
                // to see, so a point marks it.
                if (corner.m_nearestOpposite.x == corner.m_position.x &&
                    corner.m_nearestOpposite.y == corner.m_position.y) {
                    list.PushPoint(p, 0.1f, {color, color});
                } else {
                    const Vec3f o = Raised(corner.m_nearestOpposite, dz);
                    // A base 0.002 wide makes the triangle look like a line that ends at the
                    // nearest opposite point.
                    list.PushTriangle({p.x - 0.001f, p.y, p.z}, {p.x + 0.001f, p.y, p.z}, o, {color, color});
                }
                break;
            case List_DiskToNearestOpposite:
                // A radius taken from a distance of 0.8 is 0.392, so this circle of 0.784 almost
                // touches the opposite border; smoothing can make it smaller.
                list.PushCircle(p, 2.0f * r, 24, {VisualColor(), color});
                break;
            case List_Diagonals:
                // Joins the corner to the latest one across the corridor, the edge shared by two
                // neighbouring triangles.
                list.PushLine(left ? lastRight : lastLeft, p, config.m_diagonalColor);
                break;
            case List_CornerIdx:
                list.PushTextFormat(p, config.m_textColor, "%d", int(i));
                break;
            case List_Interior:
                // Each corner closes one triangle with the latest corner of either side. This uses
                // the positions before the update after the switch.
                list.PushTriangle(lastRight, lastLeft, p, {config.m_interiorColor, VisualColor()});
                break;
            }
            (left ? lastLeft : lastRight) = p;
        }
    }
}

} // namespace Ostra
