/*
 * Binds a triangle cost map's extent to its database: a world-space box is turned into integer
 * coordinates, then into inclusive cell bounds, and the value table is sized by floor count.
 */
#include "wendralruntime/database/itrianglecostmap.h"

#include "wendralruntime/log/log.h"

#include <cmath>

namespace Ostra {

namespace {

i32 ToIntegerCoord(float value, float inverse) {
    return i32(std::round(value * inverse));
}

// Division rounding down, since C++ truncates toward zero: with a cell size of 100, -1 gives cell
// -1, -100 also -1, and -101 gives -2.
i32 CellOf(i32 coord, i32 cellSize) {
    const i32 q = coord / cellSize;
    return (coord % cellSize != 0 && coord < 0) ? q - 1 : q;
}

} // namespace

bool ITriangleCostMap::ResizeFromBox(const Box3f &box) {
    if (!m_database) {
        OSTRA_LOG_ERROR("You have to bing your TriangleCostMap to a Database before resizing it");
        return false;
    }
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    const float inverse = 1.0f / metrics.integerPrecision;
    const i32 cellSize = metrics.cellSizeInCoord;
    m_cellBox[0] = CellOf(ToIntegerCoord(box.m_min.x, inverse), cellSize);
    m_cellBox[1] = CellOf(ToIntegerCoord(box.m_min.y, inverse), cellSize);
    m_cellBox[2] = CellOf(ToIntegerCoord(box.m_max.x, inverse), cellSize);
    m_cellBox[3] = CellOf(ToIntegerCoord(box.m_max.y, inverse), cellSize);
    // The count covers the active floors of the whole database, not just those in the box.
    return m_floorValues.Resize(m_database->m_activeNavFloorGrid->CountFloors());
}

} // namespace Ostra
