#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

class Database;
class NodeIndexInGrid;

// The cells a path may cross, with the stamp each had when the path was prepared (0 for a cell
// no one looked at), and the database's graph counters of that moment, so that a later step can
// tell whether the ground under the path changed.
class AbstractGraphCellFilter : public HeapAllocated {
public:
    // Takes a buffer and records the stamps of the box's cells, row by row. False, holding no
    // buffer, when working memory cannot hold them.
    bool FillFromActiveFloorGrid(WorkingMemory *workingMemory, const Database &database, const CellBox &box);
    // The same with the stamps a search recorded for the cells it entered: a change in a cell the
    // search only looked at later is then not missed.
    bool FillFromNodeIndexGrid(WorkingMemory *workingMemory, const Database &database, const CellBox &box,
                               const NodeIndexInGrid &grid);
    // Mode 1: abstract graphs are in use, so that their loading and unloading counts too.
    bool IsOutdated(const Database &database, u32 mode) const;
    void ReleaseWorkingMemory() { m_cellStamps.ReleaseWorkingMemoryBuffer(); }

    CellBox m_cellBox;
    WorkingMemArray<u32> m_cellStamps;
    u32 m_navGraphStamp = 0;
    u32 m_abstractGraphStamp = 0;

private:
    bool Take(WorkingMemory *workingMemory, const Database &database, const CellBox &box);
};

} // namespace Ostra
