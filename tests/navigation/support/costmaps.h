// Triangle cost maps for traverse-logic tests: a map over one cell, bound to a database, whose
// values the test sets triangle by triangle.
#pragma once

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/itrianglecostmap.h"
#include "wendralruntime/navmesh/navfloor.h"

#include <memory>

namespace navtest {

struct TestCostMap : Ostra::ITriangleCostMap {
    ~TestCostMap() override {
        if (m_database) m_database->UnbindTriangleCostMap(this);
    }
};
using CostMapHolder = std::unique_ptr<TestCostMap>;

// Covers the cell, every triangle at 1.
inline CostMapHolder MakeCostMap(Ostra::Database &database, Ostra::CellPos cell) {
    CostMapHolder map(new TestCostMap);
    map->BindToDatabase(&database);
    database.BindTriangleCostMap(map.get());
    const float size = float(database.m_genMetrics.cellSizeInCoord) * database.m_genMetrics.integerPrecision;
    Ostra::Box3f box;
    box.m_min = Ostra::Vec3f{cell.x * size + 1.0f, cell.y * size + 1.0f, -10.0f};
    box.m_max = Ostra::Vec3f{(cell.x + 1) * size - 1.0f, (cell.y + 1) * size - 1.0f, 10.0f};
    map->ResizeFromBox(box);
    return map;
}

inline void SetCostMapValue(TestCostMap &map, const Ostra::NavTriangleRawPtr &triangle, float value) {
    const Ostra::ActiveNavFloorGrid &grid = *map.GetDatabase()->m_activeNavFloorGrid;
    Ostra::uptr f = 0;
    for (Ostra::u32 cell = 0; cell < grid.GetCellCount(); ++cell) {
        const Ostra::ActiveNavFloorCollection &floors = grid.m_collections[cell];
        for (Ostra::u32 i = 0; i < floors.GetCount(); ++i, ++f) {
            if (floors.Get(i) != triangle.m_navFloor) continue;
            Ostra::Array<float> &values = map.m_floorValues[f];
            const Ostra::u32 count = triangle.m_navFloor->m_navFloorBlob->GetTriangleCount();
            if (values.GetSize() != count) {
                values.Resize(count);
                for (Ostra::u32 t = 0; t < count; ++t)
                    values[t] = 1.0f;
            }
            values[triangle.m_triangleIndex] = value;
        }
    }
}

inline void DetachCostMap(TestCostMap &map) {
    map.GetDatabase()->UnbindTriangleCostMap(&map);
    map.BindToDatabase(nullptr);
}

} // namespace navtest
