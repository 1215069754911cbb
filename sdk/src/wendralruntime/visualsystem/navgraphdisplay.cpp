#include "wendralruntime/visualsystem/navgraphdisplay.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/visualsystem/displaycolors.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

bool NavGraphDisplay::ListsNeighbour(u32 vertex, u32 neighbour) const {
    for (u32 i = m_graph->neighbourStart[vertex]; i < m_graph->neighbourStart[vertex + 1]; ++i)
        if (m_graph->neighbours[i] == neighbour) return true;
    return false;
}

void NavGraphDisplay::DoBuild() {
    const NavGraphDisplayData &graph = *m_graph;
    if (graph.unloaded) {
        // Logged once per display, in the counting pass.
        if (m_pass == Pass_Counting)
            OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return;
    }
    for (u32 v = 0; v < graph.vertexCount; ++v) {
        const VisualColor color = graph.vertexTypes[v] == 0   ? DisplayColors::Gray
                                  : graph.vertexTypes[v] == 1 ? DisplayColors::LightGreen
                                                              : DisplayColors::Black;
        if (m_detailLevel < 2)
            PushMarker(graph.positions[v], 0.05f, color, color);
        else
            PushTetrahedron(graph.positions[v], 0.1f, color, color);
    }

    const VisualColor color = DisplayColors::Cyan;
    for (u32 v = 0; v < graph.vertexCount; ++v) {
        for (u32 i = graph.neighbourStart[v]; i < graph.neighbourStart[v + 1]; ++i) {
            const u32 n = graph.neighbours[i];
            const bool twoWay = ListsNeighbour(n, v);
            if (twoWay && n < v) continue;
            const Vec3f &a = graph.positions[v];
            const Vec3f &b = graph.positions[n];
            if (m_detailLevel == 0) {
                PushEdgeShapes(a, b, 0.03f, color, twoWay);
                continue;
            }
            const float length =
                std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
            // Coinciding ends give 1/0 = infinity, so the factor is 0.1.
            const float headLength = std::min(1.0f / length, 0.1f);
            if (twoWay) {
                const Vec3f mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
                PushSegmentBox(a, b, 0.02f, color, color);
                PushArrow(mid, a, 0.02f, color, color, 5.0f, headLength);
                PushArrow(mid, b, 0.02f, color, color, 5.0f, headLength);
            } else {
                PushArrow(a, b, 0.02f, color, color, 5.0f, headLength);
            }
        }
    }
}

} // namespace Ostra
