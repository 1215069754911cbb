// The ray cast and the ray cast on a segment beside Detour's raycast on the same triangles
// (nav_ray_scene.h): each locates the start triangle and walks to the end or to the first border;
// ours also finds the arrival position next to a collision.
#include "bench_ratio.h"
#include "nav_ray_scene.h"

#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/raycastquery.h"

#include <cmath>

namespace {

using navbench::Ray;

void Cast(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::RayCastQuery<> query;
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Ray &ray = rays[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.Initialize(ray.start, Ostra::Vec2f{ray.end.x - ray.start.x, ray.end.y - ray.start.y});
        query.PerformQuery();
        reached += query.GetResult() == Ostra::RayCastQueryResult_Arrival;
    }
    query.BindToDatabase(nullptr);
    state.counters["reached"] = double(reached) / double(state.iterations());
}

void OnSegment(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::RayCastOnSegmentQuery query;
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
    Cast(s, navbench::GetRayScene().shortRays);
}
void ShortOnSegment(benchmark::State &s) {
    OnSegment(s, navbench::GetRayScene().shortRays);
}
void ShortDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().shortRays);
}
void LongCast(benchmark::State &s) {
    Cast(s, navbench::GetRayScene().longRays);
}
void LongOnSegment(benchmark::State &s) {
    OnSegment(s, navbench::GetRayScene().longRays);
}
void LongDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().longRays);
}
void WallCast(benchmark::State &s) {
    Cast(s, navbench::GetRayScene().wallRays);
}
void WallOnSegment(benchmark::State &s) {
    OnSegment(s, navbench::GetRayScene().wallRays);
}
void WallDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().wallRays);
}

// Each query has its own pair with the same Detour runs, so that the ratio table shows both.
BENCHMARK(ShortCast)->Name("RayCastShort/ours");
BENCHMARK(ShortDetour)->Name("RayCastShort/detour");
BENCHMARK(ShortOnSegment)->Name("RayCastOnSegmentShort/ours");
BENCHMARK(ShortDetour)->Name("RayCastOnSegmentShort/detour");
BENCHMARK(LongCast)->Name("RayCastLong/ours");
BENCHMARK(LongDetour)->Name("RayCastLong/detour");
BENCHMARK(LongOnSegment)->Name("RayCastOnSegmentLong/ours");
BENCHMARK(LongDetour)->Name("RayCastOnSegmentLong/detour");
BENCHMARK(WallCast)->Name("RayCastWall/ours");
BENCHMARK(WallDetour)->Name("RayCastWall/detour");
BENCHMARK(WallOnSegment)->Name("RayCastOnSegmentWall/ours");
BENCHMARK(WallDetour)->Name("RayCastOnSegmentWall/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
