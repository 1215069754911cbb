// The ray-can-go query beside Detour's raycast on the same triangles (nav_ray_scene.h): both
// locate the start triangle and walk to the end or to the first border. ours_costmap walks the
// same rays under the plug-in's cost-map traverse logic, weighing every triangle (cost mode 1)
// through two cost maps over the whole mesh.
#include "bench_ratio.h"
#include "nav_cost_map_scene.h"
#include "nav_ray_scene.h"

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/raycangoquery.h"

namespace {

using navbench::Ray;

void OursCostMap(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    navbench::CostMapScene &costMaps = navbench::GetCostMapScene();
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
