// The ray-can-go query beside Detour's raycast on the same triangles (nav_ray_scene.h): both
// locate the start triangle and walk to the end or to the first border. ours_costmap walks the
// same rays under the plug-in's cost-map traverse logic, weighing every triangle (cost mode 1)
// through two cost maps over the whole mesh.
#include "bench_ratio.h"
#include "nav_ray_scene.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/navmesh/itrianglecostmap.h"
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/world/world.h"

namespace {

using navbench::Ray;

struct BenchCostMap : Ostra::ITriangleCostMap {
    void recompute() override {}
};

// Map one holds 1 everywhere; map two names layer 1 (cost 2) in one cell of four.
struct CostMapScene {
    Ostra::World world;
    wendral_plugin::NavCostMapTagTraversalCostTable table;
    wendral_plugin::NavCostMapTraverseLogicData data;
    Ostra::Ptr<BenchCostMap> maps[2];

    CostMapScene() {
        navbench::RayScene &scene = navbench::GetRayScene();
        Ostra::Database &database = *scene.database;
        world.AddDatabase(&database);
        table.m_costs[1] = 2.0f;
        data.m_world = &world;
        data.m_tagCostTable = &table;
        Ostra::Box3f box;
        box.m_min = Ostra::Vec3f{0.0f, 0.0f, -10.0f};
        box.m_max = Ostra::Vec3f{navbench::CellCount * navbench::CellSize - 0.5f,
                                 navbench::CellCount * navbench::CellSize - 0.5f, 10.0f};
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

CostMapScene &GetCostMapScene() {
    static CostMapScene scene;
    return scene;
}

void OursCostMap(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    CostMapScene &costMaps = GetCostMapScene();
    wendral_plugin::NavCostMapRayCanGoQuery query;
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Ray &ray = rays[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.Initialize(ray.start, ray.end);
        query.SetTraverseLogicUserData(&costMaps.data);
        query.SetComputeCostMode(1);
        query.PerformQuery();
        reached += query.GetResult() == Ostra::RayCanGoQueryResult_Success;
    }
    query.BindToDatabase(nullptr);
    state.counters["reached"] = double(reached) / double(state.iterations());
}

void Ours(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::RayCanGoQuery<> query;
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Ray &ray = rays[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.Initialize(ray.start, ray.end);
        query.PerformQuery();
        reached += query.GetResult() == Ostra::RayCanGoQueryResult_Success;
    }
    query.BindToDatabase(nullptr);
    state.counters["reached"] = double(reached) / double(state.iterations());
}

void ShortOurs(benchmark::State &s) {
    Ours(s, navbench::GetRayScene().shortRays);
}
void ShortOursCostMap(benchmark::State &s) {
    OursCostMap(s, navbench::GetRayScene().shortRays);
}
void ShortDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().shortRays);
}
void LongOurs(benchmark::State &s) {
    Ours(s, navbench::GetRayScene().longRays);
}
void LongOursCostMap(benchmark::State &s) {
    OursCostMap(s, navbench::GetRayScene().longRays);
}
void LongDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().longRays);
}
void WallOurs(benchmark::State &s) {
    Ours(s, navbench::GetRayScene().wallRays);
}
void WallOursCostMap(benchmark::State &s) {
    OursCostMap(s, navbench::GetRayScene().wallRays);
}
void WallDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().wallRays);
}

BENCHMARK(ShortOurs)->Name("RayCanGoShort/ours");
BENCHMARK(ShortOursCostMap)->Name("RayCanGoShort/ours_costmap");
BENCHMARK(ShortDetour)->Name("RayCanGoShort/detour");
BENCHMARK(LongOurs)->Name("RayCanGoLong/ours");
BENCHMARK(LongOursCostMap)->Name("RayCanGoLong/ours_costmap");
BENCHMARK(LongDetour)->Name("RayCanGoLong/detour");
BENCHMARK(WallOurs)->Name("RayCanGoWall/ours");
BENCHMARK(WallOursCostMap)->Name("RayCanGoWall/ours_costmap");
BENCHMARK(WallDetour)->Name("RayCanGoWall/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
