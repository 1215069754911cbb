// The ray-can-go query beside Detour's raycast on the same triangles (nav_ray_scene.h): both
// locate the start triangle and walk to the end or to the first border. ours_costmap walks the
// same rays under the plug-in's cost-map traverse logic, weighing every triangle (cost mode 1)
// through two cost maps over the whole mesh.
#include "bench_ratio.h"
#include "nav_cost_map_scene.h"
#include "nav_ray_scene.h"
#include "nav_result_digest.h"

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/raycangoquery.h"

namespace {

using navbench::Ray;

// The loop of Ours with the cost maps added, so the gap between the two timings is the price of
// weighing the triangles.
void OursCostMap(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    // Fetched ahead of the loop, so that any setup it does stays out of the timing.
    navbench::CostMapScene &costMaps = navbench::GetCostMapScene();
    wendral_plugin::NavCostMapRayCanGoQuery query;
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        // The mask wraps the index after 1024 rays (1023 stays 1023, 1024 becomes 0), so each set
        // must hold at least that many.
        const Ray &ray = rays[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.Initialize(ray.start, ray.end);
        // A plain pointer to the shared scene's data, set again for each ray after Initialize,
        // together with the cost mode.
        query.SetTraverseLogicUserData(&costMaps.data);
        query.SetComputeCostMode(1);
        query.PerformQuery();
        // Only a full walk to the end counts; a ray stopped by a border adds 0.
        reached += query.GetResult() == Ostra::RayCanGoQueryResult_Success;
    }
    query.BindToDatabase(nullptr);
    state.counters["reached"] = double(reached) / double(state.iterations());
}

// The walk without cost maps. Binding and initialising are inside the loop, so they are part of
// each ray's time, as in the cost-map version.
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

// BENCHMARK takes a function of the state alone, so each pair of side and ray set has a small
// wrapper. Asking for the scene here builds it before the timed loop starts.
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

// Every ray's outputs for both queries and each set of rays, and the rays whose answer differs from
// Detour's raycast where both define one (ours found the start and ended in success or a border,
// Detour found a start polygon): recorded 0, a difference there is a fault on one side.
bool CheckResults(bool record) {
    navbench::RayScene &scene = navbench::GetRayScene();
    // sets, names and the rows of recorded share one index, so their order must agree. In each row
    // the first value is for the plain query and the second for the cost-map one.
    const std::vector<Ray> *sets[3] = {&scene.shortRays, &scene.longRays, &scene.wallRays};
    const char *names[3] = {"short", "long", "wall"};
    // Recorded from the build the checks were added to.
    const std::uint64_t recorded[3][2] = {{0xab761d4591367f61ull, 0x4ec39bd0b520beedull},
                                          {0x9867f4695c94b425ull, 0x8a94f84609ebab53ull},
                                          {0x7fffd5eb98557b83ull, 0x16a47f52496926fdull}};
    static const dtQueryFilter filter;
    // A start with no polygon in this small box leaves ref at 0, and the ray is then not compared.
    const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
    bool same = true;
    for (int set = 0; set < 3; ++set) {
        navdigest::Digest plain, costMap;
        int differ = 0, compared = 0;
        Ostra::RayCanGoQuery<> query;
        wendral_plugin::NavCostMapRayCanGoQuery costMapQuery;
        for (const Ray &ray : *sets[set]) {
            query.BindToDatabase(scene.database.get());
            query.Initialize(ray.start, ray.end);
            query.PerformQuery();
            // The recorded values stand for exactly the outputs added here and below; adding or
            // dropping one calls for a new recording.
            plain.Add(query.GetResult()), plain.Add(query.GetArrivalTrianglePtr());
            costMapQuery.BindToDatabase(scene.database.get());
            costMapQuery.Initialize(ray.start, ray.end);
            costMapQuery.SetTraverseLogicUserData(&navbench::GetCostMapScene().data);
            costMapQuery.SetComputeCostMode(1);
            costMapQuery.PerformQuery();
            // The cost goes in as well, so a change in the weighing shows even when the ray ends
            // in the same triangle.
            costMap.Add(costMapQuery.GetResult()), costMap.Add(costMapQuery.GetCost());
            costMap.Add(costMapQuery.GetArrivalTrianglePtr());
            const float start[3] = {ray.start.x, ray.start.z, ray.start.y};
            dtPolyRef ref = 0;
            float nearest[3];
            scene.detourQuery->findNearestPoly(start, halfExtents, &filter, &ref, nearest);
            const Ostra::u32 result = query.GetResult();
            // Leaves out only the comparison with Detour. Both digests have taken in this ray by
            // now, so they cover the whole set.
            if (!ref || (result != Ostra::RayCanGoQueryResult_Success &&
                         result != Ostra::RayCanGoQueryResult_Collision))
                continue;
            ++compared;
            // Adds 1 when one side reaches the end and the other does not: a Collision of ours
            // against a clear Detour ray, or the reverse.
            differ += (result == Ostra::RayCanGoQueryResult_Success) != scene.DetourRay(ray);
        }
        query.BindToDatabase(nullptr);
        costMapQuery.BindToDatabase(nullptr);
        std::printf("%s rays: %d of %d answers differ from Detour's\n", names[set], differ, compared);
        const std::string n = names[set];
        // The call comes before same in the &&, so each set is still compared after an earlier one
        // has failed.
        same = navdigest::Same(("ray can go " + n).c_str(), plain.h, recorded[set][0]) && same;
        same = navdigest::Same(("ray can go cost map " + n).c_str(), costMap.h, recorded[set][1]) && same;
        // Matching digests are not enough: a single ray answered differently from Detour fails the
        // check as well.
        same = differ == 0 && same;
    }
    // With the record flag the result is true whatever differed, so the benchmarks still run.
    return same || record;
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
    // The checks run before any timing, and a failed one ends the program with exit code 1. The
    // record flag is taken from the arguments before bench_ratio::main gets them.
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
