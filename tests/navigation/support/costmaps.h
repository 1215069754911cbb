// Triangle cost maps for traverse-logic tests: a map over one cell, bound to a database, whose
// values the test sets triangle by triangle.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/itrianglecostmap.h"

#include <vector>

namespace navtest {

struct TestCostMap : Ostra::ITriangleCostMap {
    void recompute() override {}
};
using CostMapHolder = Ostra::Ptr<TestCostMap>;

// A volume inside the cell, over every altitude the tests use.
inline Ostra::Box3f CellVolume(const Ostra::Database &database, Ostra::CellPos cell) {
    const float size = float(database.m_genMetrics.cellSizeInCoord) * database.m_genMetrics.integerPrecision;
    Ostra::Box3f box;
    box.m_min = Ostra::Vec3f{cell.x * size + 1.0f, cell.y * size + 1.0f, -10.0f};
    box.m_max = Ostra::Vec3f{(cell.x + 1) * size - 1.0f, (cell.y + 1) * size - 1.0f, 10.0f};
    return box;
}

// Covers the cell, every triangle at 1.
inline CostMapHolder MakeCostMap(Ostra::Database &database, Ostra::CellPos cell) {
    CostMapHolder map;
    map.Adopt(new TestCostMap);
    map->BindToDatabase(&database);
    map->Resize(CellVolume(database, cell));
    return map;
}

inline void SetCostMapValue(TestCostMap &map, const Ostra::NavTriangleRawPtr &triangle, float value) {
    map.SetCostMultiplier(triangle, value);
}

inline void DetachCostMap(TestCostMap &map) {
    map.UnbindFromDatabase();
}

// Detaches and lets go of every map.
inline void DetachCostMaps(std::vector<CostMapHolder> &maps) {
    for (CostMapHolder &map : maps)
        map->UnbindFromDatabase();
    maps.clear();
}

} // namespace navtest
