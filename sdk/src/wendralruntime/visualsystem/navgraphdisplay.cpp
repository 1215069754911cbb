/*
 * Draws a navigation graph in two sweeps, first a shape per vertex, then the edges found by
 * walking each vertex's neighbour range. DoBuild runs once to count and once to fill, so each
 * branch that pushes has a counting twin whose numbers must match it at the same detail level.
 * Whether an edge is two-way is not stored but worked out from the neighbour lists.
 */
#include "wendralruntime/visualsystem/navgraphdisplay.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/visualsystem/boxcorners.h"
#include "wendralruntime/visualsystem/displaycolors.h"
#include "wendralruntime/visualsystem/shapemath.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

// Linear scan of a half-open range, so a vertex without neighbours gives false. The last vertex
// reads the entry after its own, so neighbourStart needs vertexCount + 1 entries.
bool NavGraphDisplay::ListsNeighbour(u32 vertex, u32 neighbour) const {
    for (u32 i = m_graph->neighbourStart[vertex]; i < m_graph->neighbourStart[vertex + 1]; ++i)
        if (m_graph->neighbours[i] == neighbour) return true;
    return false;
}

void NavGraphDisplay::DoBuild() {
    const NavGraphDisplayData &graph = *m_graph;
    if (graph.unloaded) {
        // Logged once per display, in the counting pass.
        if (m_mode == Mode_Counting)
            OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return;
    }
    const bool counting = m_mode == Mode_Counting;
    for (u32 v = 0; v < graph.vertexCount; ++v) {
        const VisualColor c = graph.vertexTypes[v] == 0   ? DisplayColors::Gray
                              : graph.vertexTypes[v] == 1 ? DisplayColors::LightGreen
                                                          : DisplayColors::Black;
        const VisualShapeColor color{c, c};
        if (m_detailLevel < 2) {
            if (counting)
                CountShape(12, 2, color);
            else
                PushPoint(graph.positions[v], 0.05f, color);
        } else if (counting) {
            CountShape(4, 12, color);
        } else {
            PushTetrahedron(graph.positions[v], 0.1f, color);
        }
    }

    const VisualShapeColor color{DisplayColors::Cyan, DisplayColors::Cyan};
    for (u32 v = 0; v < graph.vertexCount; ++v) {
        for (u32 i = graph.neighbourStart[v]; i < graph.neighbourStart[v + 1]; ++i) {
            const u32 n = graph.neighbours[i];
            const bool twoWay = ListsNeighbour(n, v);
            // A pair listing each other is met twice and kept at the lower index: with 2 and 5
            // linked both ways, v = 2 draws the edge and v = 5 skips it.
            if (twoWay && n < v) continue;
            const Vec3f &a = graph.positions[v];
            const Vec3f &b = graph.positions[n];
            if (m_detailLevel == 0) {
                if (counting)
                    CountShape(twoWay ? 2 : 1, 0, color);
                else
                    PushEdgeShapes(a, b, 0.03f, color, twoWay);
                continue;
            }
            if (counting) {
                // Two-way is one box (12 triangles, 12 lines) plus two arrows (18 and 20 each): 48
                // triangles and 52 lines.
                CountShape(twoWay ? 12 + 2 * 18 : 18, twoWay ? 12 + 2 * 20 : 20, color);
                continue;
            }
            // The ratio is 0.1 up to length 10 and 1 / length beyond, so 20 units give 0.05.
            const float length =
                std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
            // Coinciding ends give 1/0 = infinity, so the factor is 0.1.
            const float headLength = std::min(1.0f / length, 0.1f);
            if (twoWay) {
                const Vec3f mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
                PushSegmentBox(a, b, 0.02f, color);
                PushArrow(mid, a, 0.02f, 5.0f, headLength, color);
                PushArrow(mid, b, 0.02f, 5.0f, headLength, color);
            } else {
                PushArrow(a, b, 0.02f, 5.0f, headLength, color);
            }
        }
    }
}

void NavGraphDisplay::PushEdgeShapes(const Vec3f &a, const Vec3f &b, float width,
                                     const VisualShapeColor &color, bool twoWay) {
    // Flat in plan: a spindle for a two-way edge, a wedge towards b for a one-way one.
    Vec3f r, u;
    ComputeSegmentFrame(a, b, width * 0.5f, r, u);
    const VisualShapeColor faces{color.m_triangleColor, VisualColor()};
    using ShapeMath::Add, ShapeMath::Sub;
    if (twoWay) {
        const Vec3f mid = ShapeMath::Lerp(a, b, 0.5f);
        // The two halves run their shared edge in opposite directions, which gives both the same
        // winding.
        PushTriangle(Add(mid, r), Sub(mid, r), a, faces);
        PushTriangle(Sub(mid, r), Add(mid, r), b, faces);
    } else {
        PushTriangle(Add(a, r), b, Sub(a, r), faces);
    }
}

} // namespace Ostra
