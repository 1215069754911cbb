#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {

// The step that keeps a node one coordinate inside its cell, per side.
constexpr i32 InsideStep[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};

} // namespace

Vec3f AbstractGraphBlob::GetNodePosition(const AbstractGraphCellBlob &cell, u32 nodeIdx, u32 floorIdx,
                                         const DatabaseGenMetrics &metrics) {
    if (!metrics.IsDefined()) {
        OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
        return Vec3f{0.0f, 0.0f, 0.0f};
    }
    if (floorIdx >= cell.m_floors.GetCount()) return Vec3f{0.0f, 0.0f, 0.0f};
    const AbstractGraphFloorBlob &floor = *cell.m_floors.GetValues()[floorIdx].Get();
    const u32 local = nodeIdx - floor.m_firstNodeIdx;
    if (nodeIdx < floor.m_firstNodeIdx || local >= floor.m_positions.GetCount() ||
        local >= floor.m_altitudes.GetCount())
        return Vec3f{0.0f, 0.0f, 0.0f};
    u32 side = 0;
    while (side < 3 && !(local >= floor.m_firstNodeOnSide[side] &&
                         local < u32(floor.m_firstNodeOnSide[side]) + floor.m_nodeCountOnSide[side]))
        ++side;
    const AbstractGraphNodePosBlob &pos = floor.m_positions.GetValues()[local];
    const i64 x = i64(cell.m_cellPos.x) * metrics.cellSizeInCoord + 128 * i64(pos.x) + InsideStep[side][0];
    const i64 y = i64(cell.m_cellPos.y) * metrics.cellSizeInCoord + 128 * i64(pos.y) + InsideStep[side][1];
    return Vec3f{float(x) * metrics.integerPrecision, float(y) * metrics.integerPrecision,
                 floor.m_altitudes.GetValues()[local]};
}

} // namespace Ostra
