/*
 * Draws a graph's cell box as a tall world-space box, then marks the uncovered cells inside it
 * with flat quads at height zero. Cell indices become metres through the metrics.
 */
#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

void AbstractGraph::DisplayCellBox(DisplayListScope &list, const DatabaseGenMetrics &metrics,
                                   const CellBox &box, const AbstractGraphBlob &blob) {
    // Without a navmesh the metrics are unset: reported at each read, the drawing goes on.
    auto world = [&](i32 c) {
        const i32 cellSize = metrics.GetCellSizeInCoordChecked();
        if (!metrics.IsDefined()) OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
        // The product is taken in 64 bits, so a far cell times the cell size cannot overflow
        // before scaling.
        return float(i64(c) * i64(cellSize)) * metrics.integerPrecision;
    };
    const VisualShapeColor color{VisualColor(0, 0, 0, 0), VisualColor(128, 0, 128, 255)};
    // Limits are inclusive, hence the +1 to reach the last cell's far edge.
    list.PushBox(Vec3f{world(box.m_minX), world(box.m_minY), -100.0f},
                 Vec3f{world(box.m_maxX + 1), world(box.m_maxY + 1), 100.0f}, color);
    if (box.m_countX <= 0 || box.m_countY <= 0) return;
    u32 bit = 0;
    for (i32 y = box.m_minY; y <= box.m_maxY; ++y)
        for (i32 x = box.m_minX; x <= box.m_maxX; ++x, ++bit) {
            // The bit advances in the loop header, so covered cells count too: in a box 3 wide,
            // the second row starts at bit 3.
            if (blob.IsCellCovered(bit)) continue;
            const float x0 = world(x), x1 = world(x + 1), y0 = world(y), y1 = world(y + 1);
            list.PushQuad(Vec3f{x0, y0, 0.0f}, Vec3f{x0, y1, 0.0f}, Vec3f{x1, y1, 0.0f}, Vec3f{x1, y0, 0.0f},
                          color);
        }
}

} // namespace Ostra
