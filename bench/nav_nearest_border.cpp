// The nearest-border query beside Detour's findDistanceToWall on the same triangles
// (nav_ray_scene.h): from a point of the ray scene, the nearest border within 2.0. Ours searches
// the square of half side 2.0 and gives the border half-edges before and after the nearest one;
// Detour searches the circle of radius 2.0 from the located polygon. Points are the ray starts
// (mostly open floor, some near the scene's holes) and points below the holes, within 2.0 of them.
#include "bench_ratio.h"
#include "nav_ray_scene.h"
#include "nav_result_digest.h"

#include "wendralruntime/queries/nearestborderhalfedgefromposquery.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using navbench::Ray;

// Under the missing upper-right square of the cells with a hole, 0.26 to 1.92 below its side.
const std::vector<Ray> &NearHoles() {
    static const std::vector<Ray> points = [] {
        std::vector<std::pair<int, int>> cells;
        for (int y = 8; y < navbench::CellCount - 8; ++y)
            for (int x = 8; x < navbench::CellCount - 8; ++x)
                if (navbench::HasHole(x, y)) cells.emplace_back(x, y);
        std::mt19937 random(5);
        std::uniform_int_distribution<size_t> cell(0, cells.size() - 1);
        std::uniform_real_distribution<float> along(17.0f, 31.0f), below(0.2f, 1.5f);
        std::vector<Ray> out;
        for (int i = 0; i < 1024; ++i) {
            const auto [x, y] = cells[cell(random)];
            const Ostra::Vec3f p{(x * 32 + along(random)) * navbench::PixelSize,
                                 (y * 32 + 16 - below(random)) * navbench::PixelSize, 0.0f};
            out.push_back({p, p});
        }
        return out;
    }();
    return points;
}

constexpr float Reach = 2.0f;

void Ours(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::NearestBorderHalfEdgeFromPosQuery<> query;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Ray &ray = rays[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.SetHorizontalTolerance(Reach);
        query.Initialize(ray.start);
        query.PerformQuery();
        found += query.GetResult() == Ostra::NearestBorderHalfEdgeFromPosQueryResult_BorderFound;
    }
    query.BindToDatabase(nullptr);
    state.counters["found"] = double(found) / double(state.iterations());
}

void Detour(benchmark::State &state, const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    static const dtQueryFilter filter;
    const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Ray &ray = rays[i++ & 1023];
        const float centre[3] = {ray.start.x, ray.start.z, ray.start.y};
        dtPolyRef ref = 0;
        float nearest[3];
        scene.detourQuery->findNearestPoly(centre, halfExtents, &filter, &ref, nearest);
        if (!ref) continue;
        float distance = 0.0f, hit[3], normal[3];
        scene.detourQuery->findDistanceToWall(ref, centre, Reach, &filter, &distance, hit, normal);
        found += distance < Reach;
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

// Every point's result, nearest position, distance and the three half-edges; with how many points
// find a border on one side only against Detour's and the largest gap between the two distances.
bool CheckResults(bool record) {
    navbench::RayScene &scene = navbench::GetRayScene();
    static const dtQueryFilter filter;
    const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
    const std::vector<Ray> *sets[2] = {&scene.shortRays, &NearHoles()};
    const char *names[2] = {"nearest border open", "nearest border by holes"};
    // Recorded before the query was tuned.
    const std::uint64_t recorded[2] = {0x5fd9db54b71b8383ull, 0x6e0cc57acc0288b9ull};
    bool same = true;
    Ostra::NearestBorderHalfEdgeFromPosQuery<> query;
    for (int set = 0; set < 2; ++set) {
        navdigest::Digest d;
        int oneSide = 0;
        double gap = 0.0;
        for (const Ray &ray : *sets[set]) {
            query.BindToDatabase(scene.database.get());
            query.SetHorizontalTolerance(Reach);
            query.Initialize(ray.start);
            query.PerformQuery();
            const bool found =
                query.GetResult() == Ostra::NearestBorderHalfEdgeFromPosQueryResult_BorderFound;
            d.Add(query.GetResult());
            if (found) {
                d.Add(query.GetNearestPos()), d.Add(query.GetNearestIntegerPos());
                d.Add(query.GetSquareDistanceToNearestBorder());
                d.Add(query.GetNearestHalfEdgePtrOnBorder()), d.Add(query.GetNextHalfEdgePtrAlongBorder());
                d.Add(query.GetPrevHalfEdgePtrAlongBorder());
            }
            const float centre[3] = {ray.start.x, ray.start.z, ray.start.y};
            dtPolyRef ref = 0;
            float nearest[3], distance = Reach, hit[3], normal[3];
            scene.detourQuery->findNearestPoly(centre, halfExtents, &filter, &ref, nearest);
            if (ref)
                scene.detourQuery->findDistanceToWall(ref, centre, Reach, &filter, &distance, hit, normal);
            // Ours searches a square, Detour a circle: count the points whose border lies in both.
            const bool detourFound = distance < Reach;
            if (found && detourFound)
                gap = std::max(gap, std::fabs(std::sqrt(double(query.GetSquareDistanceToNearestBorder())) -
                                              double(distance)));
            oneSide += found != detourFound && !(found && !detourFound);
        }
        query.BindToDatabase(nullptr);
        std::printf("%s: %d of 1024 borders found by Detour only; distances differ by %.4f at most\n",
                    names[set], oneSide, gap);
        same = navdigest::Same(names[set], d.h, recorded[set]) && same;
    }
    return same || record;
}

void OpenOurs(benchmark::State &s) {
    Ours(s, navbench::GetRayScene().shortRays);
}
void OpenDetour(benchmark::State &s) {
    Detour(s, navbench::GetRayScene().shortRays);
}
void HoleOurs(benchmark::State &s) {
    Ours(s, NearHoles());
}
void HoleDetour(benchmark::State &s) {
    Detour(s, NearHoles());
}

BENCHMARK(OpenOurs)->Name("NearestBorderOpen/ours");
BENCHMARK(OpenDetour)->Name("NearestBorderOpen/detour");
BENCHMARK(HoleOurs)->Name("NearestBorderHole/ours");
BENCHMARK(HoleDetour)->Name("NearestBorderHole/detour");

} // namespace

int main(int argc, char **argv) {
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
