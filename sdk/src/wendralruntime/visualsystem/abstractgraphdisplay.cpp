/*
 * Turns each graph node into one flat triangle, lime when its counterpart is loaded and orange
 * otherwise; in counting mode the same triangles are only counted, so both branches must describe
 * the same shape.
 */
#include "wendralruntime/visualsystem/abstractgraphdisplay.h"

#include "wendralruntime/visualsystem/displaycolors.h"

namespace Ostra {

void AbstractGraphDisplay::DoBuild() {
    static constexpr float Dir[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
    for (u32 i = 0; i < m_nodeCount; ++i) {
        const AbstractGraphDisplayNode &node = m_nodes[i];
        // The mask keeps the index inside the table: a direction of 5 reads entry 1, plus Y.
        const float dx = Dir[node.direction & 3][0], dy = Dir[node.direction & 3][1];
        const Vec3f &p = node.position;
        const Vec3f baseCentre{p.x + 2.0f * dx, p.y + 2.0f * dy, p.z};
        // Left and right of the direction, one unit each.
        const Vec3f left{baseCentre.x - dy, baseCentre.y + dx, p.z};
        const Vec3f right{baseCentre.x + dy, baseCentre.y - dx, p.z};
        const VisualColor c = node.counterpartLoaded ? DisplayColors::Lime : DisplayColors::Orange;
        if (m_mode == Mode_Counting)
            CountShape(1, 3, VisualShapeColor{c, c});
        else
            PushTriangle(p, right, left, VisualShapeColor{c, c});
    }
}

} // namespace Ostra
