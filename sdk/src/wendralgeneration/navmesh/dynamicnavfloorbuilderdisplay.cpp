/*
 * Draws a floor build for debugging: the triangulation as filled triangles and, when there is one,
 * the height field it was refined against. DisplayRefinedTriangulation opens a separate named
 * display list for each layer and passes it to DisplayTriangulation or DisplayHeightField, which
 * push the primitives. Both layers use absolute metres, so they overlay each other.
 */
#include "wendralgeneration/navmesh/dynamicnavfloorbuilder.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/navmesh/floorheightfield.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

void DynamicNavFloorBuilder::DisplayHeightField(DisplayListScope &displayList,
                                                const FloorHeightField &heightField) {
    const VisualColor rangeColor(0, 128, 255, 255), errorColor(255, 0, 0, 255), pointColor(255, 255, 0, 255);
    const float pointSize = heightField.GetSampleStepInMeters() * 0.25f;
    for (const HeightFieldSample &s : heightField.GetSamples()) {
        const float middle = (s.m_lowest + s.m_highest) * 0.5f;
        displayList.PushLine({s.m_x, s.m_y, s.m_lowest}, {s.m_x, s.m_y, s.m_highest}, rangeColor);
        // Without this shift the error line would lie on top of the range line. A positive error
        // is drawn upwards from the middle, a negative one downwards, and 0 gives a line of no
        // length.
        const float x = s.m_x + pointSize * 0.1f;
        displayList.PushLine({x, s.m_y, middle}, {x, s.m_y, middle + s.m_error}, errorColor);
        displayList.PushPoint({s.m_x, s.m_y, middle}, pointSize, {pointColor, pointColor});
    }
}

void DynamicNavFloorBuilder::DisplayTriangulation(DisplayListScope &displayList,
                                                  const DynamicTriangulation &triangulation) const {
    const VisualColor fill(0, 160, 80, 128);
    // Cell-relative pixels to metres: (pixel + cell origin) x integer units per pixel x pixel size / 128.
    const float metresPerPixel =
        float(m_system.GetPixelMetrics().m_coordsPerPixel) * m_system.GetParameters().m_pixelSize / 128.0f;
    // Vertices are relative to the cell's lowest pixel, so the origin is added before scaling: x =
    // 5 in a cell starting at pixel 100, at 0.1 m per pixel, lands at 10.5 m. The altitude is
    // passed through unscaled.
    const auto corner = [&](u32 h) {
        const DynamicTriangulationVertex &v =
            triangulation.GetVertex(triangulation.GetHalfEdge(h).m_startVertex);
        return Vec3f{float(v.m_pos.x + m_descriptor.cellPixelBox.minX) * metresPerPixel,
                     float(v.m_pos.y + m_descriptor.cellPixelBox.minY) * metresPerPixel, v.m_altitude};
    };
    for (u32 t = 0; t < triangulation.GetTriangleCount(); ++t) {
        const u32 h0 = triangulation.GetTriangle(t).m_firstHalfEdge;
        const u32 h1 = triangulation.GetHalfEdge(h0).m_next, h2 = triangulation.GetHalfEdge(h1).m_next;
        displayList.PushTriangle(corner(h0), corner(h1), corner(h2), {fill, VisualColor()});
    }
}

void DynamicNavFloorBuilder::DisplayRefinedTriangulation(const DynamicTriangulation &triangulation,
                                                         const FloorHeightField *heightField) const {
    {
        // The enclosing block ends this scope before the height field's list is opened.
        DisplayListScope scope(m_system.GetDisplayListManager(), true);
        scope.SetNameAndGroup("DynamicTriangulation", "DynamicNavFloorBuilder");
        DisplayTriangulation(scope, triangulation);
    }
    if (!heightField) return;
    DisplayListScope scope(m_system.GetDisplayListManager(), true);
    scope.SetNameAndGroup("HeightField", "DynamicNavFloorBuilder");
    DisplayHeightField(scope, *heightField);
}

} // namespace Ostra
