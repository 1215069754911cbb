// The ray-can-go query beside Detour's raycast on the same triangles (nav_ray_scene.h): both
// locate the start triangle and walk to the end or to the first border.
#include "bench_ratio.h"
#include "nav_ray_scene.h"

#include "wendralruntime/queries/raycangoquery.h"

namespace {

using navbench::Ray;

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
void ShortDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().shortRays);
}
void LongOurs(benchmark::State &s) {
    Ours(s, navbench::GetRayScene().longRays);
}
void LongDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().longRays);
}
void WallOurs(benchmark::State &s) {
    Ours(s, navbench::GetRayScene().wallRays);
}
void WallDetour(benchmark::State &s) {
    navbench::RunDetourRays(s, navbench::GetRayScene().wallRays);
}

BENCHMARK(ShortOurs)->Name("RayCanGoShort/ours");
BENCHMARK(ShortDetour)->Name("RayCanGoShort/detour");
BENCHMARK(LongOurs)->Name("RayCanGoLong/ours");
BENCHMARK(LongDetour)->Name("RayCanGoLong/detour");
BENCHMARK(WallOurs)->Name("RayCanGoWall/ours");
BENCHMARK(WallDetour)->Name("RayCanGoWall/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
