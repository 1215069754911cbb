/*
 * Snapshots the floor stamps of a box of cells into a working memory array, whose order, row by
 * row from the lowest corner, is what ties a stamp to its cell.
 */
#include "wendralruntime/querysystem/workingmemcontainers/cellboxcontext.h"

#include "wendralruntime/database/database.h"

namespace Ostra {

bool CellBoxContext::FillFromActiveFloorGrid(WorkingMemory *workingMemory, const Database &database,
                                             const CellBox &box) {
    m_cellBox.Clear();
    const u64 cells = box.IsEmpty() ? 0 : u64(u32(box.m_countX)) * u64(u32(box.m_countY));
    // At most 0x3FFFFFFF cells, so that four bytes per stamp still fit in 32 bits.
    if (!m_cellStamps.Init(workingMemory) || cells > 0x3FFFFFFF || !m_cellStamps.Reserve(u32(cells))) {
        m_cellStamps.ReleaseWorkingMemoryBuffer();
        return false;
    }
    // Set only once the stamps have room; after a failure the box stays cleared.
    m_cellBox = box;
    for (i32 y = box.m_minY; cells && y <= box.m_maxY; ++y)
        for (i32 x = box.m_minX; x <= box.m_maxX; ++x) {
            const ActiveNavFloorCollection *collection =
                database.m_activeNavFloorGrid ? database.m_activeNavFloorGrid->GetCollection(CellPos{x, y})
                                              : nullptr;
            m_cellStamps.PushBack(collection ? collection->m_stamp : 0);
        }
    return true;
}

} // namespace Ostra
