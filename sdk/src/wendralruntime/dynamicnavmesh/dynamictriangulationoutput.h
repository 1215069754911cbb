#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"

namespace Ostra {

class DisplayListScope;
class DynamicTriangulation;

// A finished triangulation of one polygon, copied out for the floor assembly.
struct DynamicTriangulationOutput {
    struct HalfEdge {
        u32 m_startVertex = 0xFFFFFFFFu;
        u32 m_pair = 0xFFFFFFFFu; // none on a border
        u64 m_userData = 0;       // the classified edge a contour edge came from; 0 for the others
    };
    struct Triangle {
        u32 m_halfEdges[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // first, next, next of next
    };

    explicit DynamicTriangulationOutput(MemoryHeap *heap = nullptr)
        : m_vertices(heap), m_halfEdges(heap), m_triangles(heap) {}

    u32 m_navTagIndex = 0; // the region's, written by the query
    Array<CoordPos> m_vertices;
    Array<HalfEdge> m_halfEdges;
    Array<Triangle> m_triangles;
};

namespace DynamicNavMeshQueryUtils {

// Fills a fresh output from the polygon's vertices and its finished triangulation.
void ConvertTriangulation(const Array<CoordPos> &polygonVertices, const DynamicTriangulation &triangulation,
                          DynamicTriangulationOutput &output);
// Each triangle filled with the colour, its edges drawn over it in the inverted colour.
void DisplayTriangulation(DisplayListScope &displayList, const DynamicTriangulationOutput &output,
                          const VisualColor &color, float integerPrecision, const CoordPos64 &cellOrigin);

} // namespace DynamicNavMeshQueryUtils
} // namespace Ostra
