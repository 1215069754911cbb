#pragma once

#include "wendralruntime/database/database.h"

namespace Ostra {

// Per-triangle float values over the cells of a box, bound to one database. Values are kept per
// active floor of the database (cell after cell of the active floor grid), one per triangle.
class ITriangleCostMap {
public:
    virtual ~ITriangleCostMap() = default;
    // The navigation mesh changed under the map's cells; its owner resizes or rebuilds it.
    virtual void OnDatabaseChange() {}

    void BindToDatabase(Database *database) { m_database = database; }
    Database *GetDatabase() const { return m_database; }

    // Covers the cells the box touches; false (with an error) when no database is bound.
    bool ResizeFromBox(const Box3f &box);

    // Shares a cell with the box (bounds inclusive).
    bool Overlaps(const CellBox &box) const {
        return !box.IsEmpty() && m_cellBox[0] <= m_cellBox[2] && m_cellBox[1] <= m_cellBox[3] &&
               m_cellBox[0] <= box.m_maxX && box.m_minX <= m_cellBox[2] && m_cellBox[1] <= box.m_maxY &&
               box.m_minY <= m_cellBox[3];
    }

    // min x, min y, max x, max y in cells; empty (max below min) until resized.
    i32 m_cellBox[4] = {0, 0, -1, -1};
    Array<Array<float>> m_floorValues;

protected:
    Database *m_database = nullptr;
};

} // namespace Ostra
