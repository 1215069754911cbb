// The ray cast and the ray cast on a segment beside Detour's raycast on the same triangles
// (nav_ray_scene.h): each locates the start triangle and walks to the end or to the first border;
// ours also finds the arrival position next to a collision. ours_costmap casts the same rays under
// the plug-in's cost-map traverse logic, which reads two cost maps for every triangle entered.
#include "bench_ratio.h"
#include "nav_cost_map_scene.h"
#include "nav_ray_scene.h"
#include "nav_result_digest.h"

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/raycastquery.h"

#include <cmath>
#include <string>

namespace {

using navbench::Ray;

// Null traverse-logic data: the default logic's query. The cost-map one records cost runs, the
// output under which it reads the cost maps of every triangle it enters.
template <typename Query> void Cast(benchmark::State &state, const std::vector<Ray> &rays, void *data) {
    // The scene is fetched before the loop, so if this call has to build the mesh, the build stays
    // out of the timing. Run from main, CheckResults has already built it.
    navbench::RayScene &scene = navbench::GetRayScene();
    Query query;
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        // RayScene fills each set with 1024 rays, so the mask cycles through a set: iteration 1023
        // takes the last ray and iteration 1024 takes ray 0 again. A set of another size would
        // need another way to wrap.
        const Ray &ray = rays[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.SetTraverseLogicUserData(data);
        query.Initialize(ray.start, Ostra::Vec2f{ray.end.x - ray.start.x, ray.end.y - ray.start.y});
        // Set after Initialize and before PerformQuery, in the same order as in CheckResults, so
        // that the timed casts run under the setup whose outputs were checked.
        if (data) query.SetDynamicOutputMode(Ostra::QueryDynamicOutputMode_CostMultiplierSubsegments);
        query.PerformQuery();
        // The comparison adds 1 for an arrival and 0 for anything else, so the counter below is a
        // share from 0 to 1, directly comparable with the one RunDetourRays reports.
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
        // The length is measured in the ground plane and covers the whole segment, so an arrival
        // means the ray's end was reached. A short ray, built 12 units long, gives 12 up to
        // rounding.
        const float length = std::hypot(ray.end.x - ray.start.x, ray.end.y - ray.start.y);
        query.BindToDatabase(scene.database.get());
        // The cast starts at the segment's own start. The empty triangle pointer gives the query
        // no start triangle, so finding it is part of the measured time, as findNearestPoly is in
        // DetourRay.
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
// The non-null data pointer selects the cost-map branch in Cast; the rays are the same as in
// ShortCast, so the difference between the two times is the price of the cost-map logic.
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

// Folds one finished query into the digest. The arrival values go in whatever the result, so a ray
// stopped at a border is checked for where it ended too. Adding or dropping a value here
// invalidates the recorded digests.
template <typename Query> void AddOutputs(navdigest::Digest &d, const Query &query) {
    d.Add(query.GetResult()), d.Add(query.GetArrivalPos()), d.Add(query.GetArrivalIntegerPos());
    d.Add(query.GetArrivalTrianglePtr());
    // The collision values are read for a collision alone. The comma keeps both adds in one
    // statement under the if; split into two without braces, the second would run for every
    // result.
    if (query.GetResult() == Ostra::RayCastQueryResult_Collision)
        d.Add(query.GetCollisionPos()), d.Add(query.GetCollisionNavHalfEdgePtr());
}

// Every ray's outputs for each query and set of rays; with how many rays reach their end on one
// side only against Detour's.
bool CheckResults(bool record) {
    navbench::RayScene &scene = navbench::GetRayScene();
    // Sets, names and the rows of the recorded table share one order. The table's columns are
    // plain cast, cost-map cast and cast on a segment; the first two are equal in each row, so the
    // cost-map cast has to return exactly what the plain one does.
    const std::vector<Ray> *sets[3] = {&scene.shortRays, &scene.longRays, &scene.wallRays};
    const char *names[3] = {"short", "long", "wall"};
    // Recorded before the ray casts were tuned.
    const std::uint64_t recorded[3][3] = {
        {0xa56434efdbc476d5ull, 0xa56434efdbc476d5ull, 0xa56434efdbc476d5ull},
        {0xec56ba8c96f53decull, 0xec56ba8c96f53decull, 0x04a588c422a9f227ull},
        {0xbca529daf26a5c1eull, 0xbca529daf26a5c1eull, 0xbca529daf26a5c1eull}};
    bool same = true;
    for (int set = 0; set < 3; ++set) {
        // Digests start afresh for each set, while each query object below is reused for all rays
        // of the set, as in the timed loops. State carried over from one ray to the next would
        // therefore show up in the digest.
        navdigest::Digest cast, costMap, onSegment;
        int oneSide = 0;
        Ostra::RayCastQuery<> rayCast;
        wendral_plugin::NavCostMapRayCastQuery costMapCast;
        Ostra::RayCastOnSegmentQuery<> segment;
        for (const Ray &ray : *sets[set]) {
            const Ostra::Vec2f move{ray.end.x - ray.start.x, ray.end.y - ray.start.y};
            rayCast.BindToDatabase(scene.database.get());
            rayCast.Initialize(ray.start, move);
            rayCast.PerformQuery();
            AddOutputs(cast, rayCast);
            costMapCast.BindToDatabase(scene.database.get());
            costMapCast.SetTraverseLogicUserData(&navbench::GetCostMapScene().data);
            costMapCast.Initialize(ray.start, move);
            costMapCast.SetDynamicOutputMode(Ostra::QueryDynamicOutputMode_CostMultiplierSubsegments);
            costMapCast.PerformQuery();
            AddOutputs(costMap, costMapCast);
            segment.BindToDatabase(scene.database.get());
            segment.Initialize(ray.start, Ostra::NavTrianglePtr(), ray.start, ray.end,
                               std::hypot(move.x, move.y));
            segment.PerformQuery();
            AddOutputs(onSegment, segment);
            // Counts disagreement, not failure: an arrival on our side and a stop on Detour's adds
            // 1, two stops add 0. The count is printed for information and does not affect the
            // returned value.
            oneSide += (rayCast.GetResult() == Ostra::RayCastQueryResult_Arrival) != scene.DetourRay(ray);
        }
        rayCast.BindToDatabase(nullptr);
        costMapCast.BindToDatabase(nullptr);
        segment.BindToDatabase(nullptr);
        std::printf("%s rays: %d of 1024 reach their end on one side only against Detour\n", names[set],
                    oneSide);
        const std::string n = names[set];
        // Same is called on the left of the && so that it runs and prints even after an earlier
        // mismatch; with the operands swapped, the first difference would silence the remaining
        // lines.
        same = navdigest::Same(("ray cast " + n).c_str(), cast.h, recorded[set][0]) && same;
        same = navdigest::Same(("ray cast cost map " + n).c_str(), costMap.h, recorded[set][1]) && same;
        same = navdigest::Same(("ray cast on segment " + n).c_str(), onSegment.h, recorded[set][2]) && same;
    }
    return same || record;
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
    // TakeRecordFlag removes its flag from argc and argv, so it has to run before the arguments
    // are passed on to bench_ratio::main. A failed check ends the program before any benchmark
    // runs.
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
