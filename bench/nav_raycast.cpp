// The ray cast and the ray cast on a segment beside Detour's raycast on the same triangles
// (nav_ray_scene.h): each locates the start triangle and walks to the end or to the first border;
// ours also finds the arrival position next to a collision. ours_costmap casts the same rays under
// the plug-in's cost-map traverse logic, which reads two cost maps for every triangle entered.
#include "bench_ratio.h"
#include "nav_cost_map_scene.h"
#include "nav_ray_scene.h"

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/raycastquery.h"

#include <cmath>

namespace {

using navbench::Ray;

// Null traverse-logic data: the default logic's query. The cost-map one records cost runs, the
// output under which it reads the cost maps of every triangle it enters.
template <typename Query> void Cast(benchmark::State &state, const std::vector<Ray> &rays, void *data) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Query query;
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Ray &ray = rays[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.SetTraverseLogicUserData(data);
        query.Initialize(ray.start, Ostra::Vec2f{ray.end.x - ray.start.x, ray.end.y - ray.start.y});
        if (data) query.SetDynamicOutputMode(Ostra::QueryDynamicOutputMode_CostMultiplierSubsegments);
        query.PerformQuery();
        reached += query.GetResult() == Ostra::RayCastQueryResult_Arrival;
    }
    query.BindToDatabase(nullptr);
    state.counters["reached"] = double(reached) / double(state.iterations());
}

void OnSegment(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::RayCastOnSegmentQuery<> query;
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Ray &ray = rays[i++ & 1023];
        const float length = std::hypot(ray.end.x - ray.start.x, ray.end.y - ray.start.y);
        query.BindToDatabase(scene.database.get());
        query.Initialize(ray.start, Ostra::NavTrianglePtr(), ray.start, ray.end, length);
        query.PerformQuery();
        reached += query.GetResult() == Ostra::RayCastQueryResult_Arrival;
    }
    query.BindToDatabase(nullptr);
    state.counters["reached"] = double(reached) / double(state.iterations());
}

void ShortCast(benchmark::State &s) {
    Cast<Ostra::RayCastQuery<>>(s, navbench::GetRayScene().shortRays, nullptr);
}
void ShortCastCostMap(benchmark::State &s) {
    Cast<wendral_plugin::NavCostMapRayCastQuery>(s, navbench::GetRayScene().shortRays,
                                                 &navbench::GetCostMapScene().data);
}
void ShortOnSegment(benchmark::State &s) {
    OnSegment(s, navbench::GetRayScene().shortRays);
}
void ShortDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().shortRays);
}
void LongCast(benchmark::State &s) {
    Cast<Ostra::RayCastQuery<>>(s, navbench::GetRayScene().longRays, nullptr);
}
void LongCastCostMap(benchmark::State &s) {
    Cast<wendral_plugin::NavCostMapRayCastQuery>(s, navbench::GetRayScene().longRays,
                                                 &navbench::GetCostMapScene().data);
}
void LongOnSegment(benchmark::State &s) {
    OnSegment(s, navbench::GetRayScene().longRays);
}
void LongDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().longRays);
}
void WallCast(benchmark::State &s) {
    Cast<Ostra::RayCastQuery<>>(s, navbench::GetRayScene().wallRays, nullptr);
}
void WallCastCostMap(benchmark::State &s) {
    Cast<wendral_plugin::NavCostMapRayCastQuery>(s, navbench::GetRayScene().wallRays,
                                                 &navbench::GetCostMapScene().data);
}
void WallOnSegment(benchmark::State &s) {
    OnSegment(s, navbench::GetRayScene().wallRays);
}
void WallDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().wallRays);
}

// Each query has its own pair with the same Detour runs, so that the ratio table shows both.
BENCHMARK(ShortCast)->Name("RayCastShort/ours");
BENCHMARK(ShortCastCostMap)->Name("RayCastShort/ours_costmap");
BENCHMARK(ShortDetour)->Name("RayCastShort/detour");
BENCHMARK(ShortOnSegment)->Name("RayCastOnSegmentShort/ours");
BENCHMARK(ShortDetour)->Name("RayCastOnSegmentShort/detour");
BENCHMARK(LongCast)->Name("RayCastLong/ours");
BENCHMARK(LongCastCostMap)->Name("RayCastLong/ours_costmap");
BENCHMARK(LongDetour)->Name("RayCastLong/detour");
BENCHMARK(LongOnSegment)->Name("RayCastOnSegmentLong/ours");
BENCHMARK(LongDetour)->Name("RayCastOnSegmentLong/detour");
BENCHMARK(WallCast)->Name("RayCastWall/ours");
BENCHMARK(WallCastCostMap)->Name("RayCastWall/ours_costmap");
BENCHMARK(WallDetour)->Name("RayCastWall/detour");
BENCHMARK(WallOnSegment)->Name("RayCastOnSegmentWall/ours");
BENCHMARK(WallDetour)->Name("RayCastOnSegmentWall/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
