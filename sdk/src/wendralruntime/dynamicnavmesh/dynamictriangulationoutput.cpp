/*
 * Copies a finished triangulation into a plain output structure and draws such an output.
 * Vertices, half-edges and triangles refer to each other by index, and the copy keeps these
 * indices unchanged. Drawing therefore reaches a corner by going from the triangle to its
 * half-edge, then to the start vertex.
 */
#include "wendralruntime/dynamicnavmesh/dynamictriangulationoutput.h"

#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {
namespace DynamicNavMeshQueryUtils {

void ConvertTriangulation(const Array<CoordPos> &polygonVertices, const DynamicTriangulation &triangulation,
                          DynamicTriangulationOutput &output) {
    if (!output.m_vertices.IsEmpty() || !output.m_halfEdges.IsEmpty())
        OSTRA_LOG_ERROR("the output should be new a this point");
    // The start vertices copied below index this array, so the polygon's vertices must be numbered
    // as in the triangulation.
    output.m_vertices.Append(polygonVertices.GetData(), polygonVertices.GetSize());
    for (u32 h = 0; h < triangulation.GetHalfEdgeCount(); ++h) {
        const DynamicTriangulationHalfEdge &he = triangulation.GetHalfEdge(h);
        // Half-edge h has to land at position h, or the pairs and the triangles' half-edges would
        // point elsewhere; this is why the output must start empty.
        output.m_halfEdges.PushBack({he.m_startVertex, he.m_pair, he.m_userData});
    }
    for (u32 t = 0; t < triangulation.GetTriangleCount(); ++t) {
        DynamicTriangulationOutput::Triangle triangle;
        u32 h = triangulation.GetTriangle(t).m_firstHalfEdge;
        for (u32 i = 0; i < 3; ++i, h = triangulation.GetHalfEdge(h).m_next)
            triangle.m_halfEdges[i] = h;
        output.m_triangles.PushBack(triangle);
    }
}

void DisplayTriangulation(DisplayListScope &displayList, const DynamicTriangulationOutput &output,
                          const VisualColor &color, float integerPrecision, const CoordPos64 &cellOrigin) {
    // The alpha is kept: (200, 50, 0) gives (55, 205, 255) with the same transparency.
    const VisualColor lineColor(u8(255 - color.r), u8(255 - color.g), u8(255 - color.b), color.a);
    const VisualShapeColor fill{color, VisualColor()};
    const float metresPerCoord = 128.0f * integerPrecision;
    auto corner = [&](u32 h, float altitude) {
        const CoordPos &p = output.m_vertices[output.m_halfEdges[h].m_startVertex];
        // The cell origin is added while both are integers, so only the final sum is rounded to
        // float.
        return Vec3f{float(p.x + cellOrigin.x) * metresPerCoord, float(p.y + cellOrigin.y) * metresPerCoord,
                     altitude};
    };
    for (const DynamicTriangulationOutput::Triangle &t : output.m_triangles) {
        // The outline is lifted by 0.03 above the fill so that the two do not lie in the same
        // plane.
        const Vec3f a = corner(t.m_halfEdges[0], 0.03f), b = corner(t.m_halfEdges[1], 0.03f);
        const Vec3f c = corner(t.m_halfEdges[2], 0.03f);
        displayList.PushLine(a, b, lineColor, 0.01f);
        displayList.PushLine(b, c, lineColor, 0.01f);
        displayList.PushLine(c, a, lineColor, 0.01f);
        displayList.PushTriangle(corner(t.m_halfEdges[0], 0.0f), corner(t.m_halfEdges[1], 0.0f),
                                 corner(t.m_halfEdges[2], 0.0f), fill);
    }
}

} // namespace DynamicNavMeshQueryUtils
} // namespace Ostra
