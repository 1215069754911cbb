// Two cost maps over the whole ray scene (nav_ray_scene.h) and the cost-map traverse logic's data
// that reads them, for the benchmarks that run the plug-in's cost-map instances.
#pragma once

#include "nav_ray_scene.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/navmesh/itrianglecostmap.h"
#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/world/world.h"

namespace navbench {

struct BenchCostMap : Ostra::ITriangleCostMap {
    void recompute() override {}
};

// Map one holds 1 everywhere; map two names layer 1 (cost 2) in one cell of four.
struct CostMapScene {
    // First: the ray scene starts the base system, which the world needs.
    RayScene &scene = GetRayScene();
    Ostra::World world;
    wendral_plugin::NavCostMapTagTraversalCostTable table;
    wendral_plugin::NavCostMapTraverseLogicData data;
    Ostra::Ptr<BenchCostMap> maps[2];

    CostMapScene() {
        Ostra::Database &database = *scene.database;
        world.AddDatabase(&database);
        table.m_costs[1] = 2.0f;
        data.m_world = &world;
        data.m_tagCostTable = &table;
        Ostra::Box3f box;
        box.m_min = Ostra::Vec3f{0.0f, 0.0f, -10.0f};
        box.m_max = Ostra::Vec3f{CellCount * CellSize - 0.5f, CellCount * CellSize - 0.5f, 10.0f};
        for (auto &map : maps) {
            map.Adopt(new BenchCostMap);
            map->BindToDatabase(&database);
            map->Resize(box);
        }
        const Ostra::ActiveNavFloorGrid &grid = *database.m_activeNavFloorGrid;
        for (Ostra::u32 cell = 0; cell < grid.GetCellCount(); ++cell)
            for (Ostra::u32 i = 0; i < grid.m_collections[cell].GetCount(); ++i) {
                Ostra::NavFloor *floor = grid.m_collections[cell].Get(i);
                if ((floor->m_cellPos.x + floor->m_cellPos.y) % 4 != 0) continue;
                for (Ostra::u32 t = 0; t < floor->m_navFloorBlob->GetTriangleCount(); ++t)
                    maps[1]->SetCostMultiplier(Ostra::NavTriangleRawPtr{floor, t}, 3.0f);
            }
    }
};

inline CostMapScene &GetCostMapScene() {
    static CostMapScene scene;
    return scene;
}

} // namespace navbench
