/*
 * Snapshots the stamps of a box of cells plus two database counters, and later compares them with
 * the live database. Both fill methods go through Take, which reserves the buffer and records the
 * counters, then push stamps row by row. IsOutdated walks the box in that same order, so position
 * in the array identifies the cell.
 */
#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/querysystem/workingmemcontainers/nodeindexingrid.h"

namespace Ostra {

namespace {

u32 CellStamp(const Database &database, const CellPos &cell) {
    const ActiveNavFloorCollection *collection =
        database.m_activeNavFloorGrid ? database.m_activeNavFloorGrid->GetCollection(cell) : nullptr;
    return collection ? collection->m_stamp : 0;
}

} // namespace

bool AbstractGraphCellFilter::Take(WorkingMemory *workingMemory, const Database &database,
                                   const CellBox &box) {
    // Cleared first, so that after a failure the box is empty.
    m_cellBox.Clear();
    const u64 cells = box.IsEmpty() ? 0 : u64(u32(box.m_countX)) * u64(u32(box.m_countY));
    // The limit keeps the byte size of the 4-byte stamps within 32 bits: 0x3FFFFFFF * 4 is
    // 0xFFFFFFFC.
    if (!m_cellStamps.Init(workingMemory) || cells > 0x3FFFFFFF || !m_cellStamps.Reserve(u32(cells))) {
        m_cellStamps.ReleaseWorkingMemoryBuffer();
        return false;
    }
    m_cellBox = box;
    m_navGraphStamp = database.m_publishedCounters[1];
    m_abstractGraphStamp = database.m_publishedCounters[2];
    return true;
}

bool AbstractGraphCellFilter::FillFromActiveFloorGrid(WorkingMemory *workingMemory, const Database &database,
                                                      const CellBox &box) {
    if (!Take(workingMemory, database, box)) return false;
    for (i32 y = box.m_minY; !box.IsEmpty() && y <= box.m_maxY; ++y)
        for (i32 x = box.m_minX; x <= box.m_maxX; ++x)
            m_cellStamps.PushBack(CellStamp(database, CellPos{x, y}));
    return true;
}

bool AbstractGraphCellFilter::FillFromNodeIndexGrid(WorkingMemory *workingMemory, const Database &database,
                                                    const CellBox &box, const NodeIndexInGrid &grid) {
    if (!Take(workingMemory, database, box)) return false;
    for (i32 y = box.m_minY; !box.IsEmpty() && y <= box.m_maxY; ++y)
        for (i32 x = box.m_minX; x <= box.m_maxX; ++x)
            m_cellStamps.PushBack(grid.GetCellStamp(CellPos{x, y}));
    return true;
}

bool AbstractGraphCellFilter::IsOutdated(const Database &database, u32 mode) const {
    // Counter checks come first, as they can settle the answer without visiting cells.
    if (!database.HasMetrics() || database.m_publishedCounters[1] != m_navGraphStamp) return true;
    if (mode == 1 && database.m_publishedCounters[2] != m_abstractGraphStamp) return true;
    u32 i = 0;
    for (i32 y = m_cellBox.m_minY; !m_cellBox.IsEmpty() && y <= m_cellBox.m_maxY; ++y)
        for (i32 x = m_cellBox.m_minX; x <= m_cellBox.m_maxX; ++x, ++i)
            if (i < m_cellStamps.GetCount() && m_cellStamps[i] != 0 &&
                m_cellStamps[i] != CellStamp(database, CellPos{x, y}))
                return true;
    return false;
}

} // namespace Ostra
