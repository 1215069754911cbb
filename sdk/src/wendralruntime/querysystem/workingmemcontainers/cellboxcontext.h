#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

class Database;

// The cells a walk may cross, with the stamp each had when the walk was prepared (0 for a cell
// outside the database's grid), so that a later step can tell whether they changed.
class CellBoxContext : public HeapAllocated {
public:
    // Takes a buffer and records the stamps of the box's cells, row by row. False, holding no
    // buffer, when working memory cannot hold them.
    bool FillFromActiveFloorGrid(WorkingMemory *workingMemory, const Database &database, const CellBox &box);
    void ReleaseWorkingMemory() { m_cellStamps.ReleaseWorkingMemoryBuffer(); }

    CellBox m_cellBox;
    WorkingMemArray<u32> m_cellStamps;
};

} // namespace Ostra
