// The move on navmesh beside Detour's moveAlongSurface, and the disk collision beside Detour's
// findDistanceToWall, on the triangles of the ray scene (nav_ray_scene.h). Moves of 0.1 to 2.0 in
// the open and towards the walls of the scene's holes: ours keeps a distance to the border and
// slides along it, Detour's slides along the polygons it visits. The disk test asks whether a
// disk of radius 1.0 is free of borders: ours floods the triangles under it, Detour searches the
// circle for the nearest wall.
#include "bench_ratio.h"
#include "nav_ray_scene.h"
#include "nav_result_digest.h"

#include "wendralruntime/queries/diskcollisionquery.h"
#include "wendralruntime/queries/moveonnavmeshquery.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

using navbench::PixelSize;
using navbench::Ray;

struct Move {
    Ostra::Vec3f start;
    Ostra::Vec2f direction;
    float distance;
};

// From the ray starts in any direction (mostly open floor), or from under the missing square of a
// cell with a hole, up towards its side.
std::vector<Move> MakeMoves(bool intoWalls) {
    std::mt19937 random(intoWalls ? 7 : 3);
    std::uniform_real_distribution<float> distance(0.1f, 2.0f), angle(0.0f, 6.2831853f);
    std::uniform_real_distribution<float> upwards(0.6f, 2.54f), along(17.0f, 31.0f), below(0.1f, 1.2f);
    std::vector<std::pair<int, int>> holes;
    for (int y = 8; y < navbench::CellCount - 8; ++y)
        for (int x = 8; x < navbench::CellCount - 8; ++x)
            if (navbench::HasHole(x, y)) holes.emplace_back(x, y);
    std::uniform_int_distribution<size_t> hole(0, holes.size() - 1);
    const std::vector<Ray> &rays = navbench::GetRayScene().shortRays;
    std::vector<Move> moves;
    for (int i = 0; i < 1024; ++i) {
        Move m;
        float a = angle(random);
        if (intoWalls) {
            const auto [x, y] = holes[hole(random)];
            m.start = Ostra::Vec3f{(x * 32 + along(random)) * PixelSize,
                                   (y * 32 + 16) * PixelSize - below(random), 0.0f};
            a = upwards(random);
        } else {
            m.start = rays[size_t(i)].start;
        }
        m.direction = Ostra::Vec2f{std::cos(a), std::sin(a)};
        m.distance = distance(random);
        moves.push_back(m);
    }
    return moves;
}

const std::vector<Move> &FreeMoves() {
    static const std::vector<Move> moves = MakeMoves(false);
    return moves;
}
const std::vector<Move> &WallMoves() {
    static const std::vector<Move> moves = MakeMoves(true);
    return moves;
}

void MoveOurs(benchmark::State &state, const std::vector<Move> &moves) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::MoveOnNavMeshQuery<> query;
    size_t i = 0, onBorder = 0;
    for (auto _ : state) {
        const Move &m = moves[i++ & 1023];
        query.BindToDatabase(scene.database.get());
        query.Initialize(m.start, m.direction, m.distance);
        query.PerformQuery();
        onBorder += query.GetResult() == Ostra::MoveOnNavMeshQueryResult_ArrivalOnBorder;
        benchmark::DoNotOptimize(query.GetArrivalPos());
    }
    query.BindToDatabase(nullptr);
    state.counters["on_border"] = double(onBorder) / double(state.iterations());
}

// Detour's move from the polygon under the start; false when there is none.
bool DetourMove(const Move &m, float *result) {
    navbench::RayScene &scene = navbench::GetRayScene();
    static const dtQueryFilter filter;
    const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
    const float start[3] = {m.start.x, m.start.z, m.start.y};
    const float end[3] = {m.start.x + m.direction.x * m.distance, m.start.z,
                          m.start.y + m.direction.y * m.distance};
    dtPolyRef ref = 0;
    float nearest[3];
    scene.detourQuery->findNearestPoly(start, halfExtents, &filter, &ref, nearest);
    if (!ref) return false;
    dtPolyRef visited[16];
    int count = 0;
    return dtStatusSucceed(
        scene.detourQuery->moveAlongSurface(ref, start, end, &filter, result, visited, &count, 16));
}

void MoveDetour(benchmark::State &state, const std::vector<Move> &moves) {
    size_t i = 0;
    for (auto _ : state) {
        float result[3];
        DetourMove(moves[i++ & 1023], result);
        benchmark::DoNotOptimize(result);
    }
}

constexpr float Radius = 1.0f;

void DiskOurs(benchmark::State &state, const std::vector<Move> &points) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::DiskCollisionQuery<> query;
    size_t i = 0, free = 0;
    for (auto _ : state) {
        query.BindToDatabase(scene.database.get());
        query.Initialize(points[i++ & 1023].start, Radius);
        query.PerformQuery();
        free += query.GetResult() == Ostra::DiskCollisionQueryResult_NoCollision;
    }
    query.BindToDatabase(nullptr);
    state.counters["free"] = double(free) / double(state.iterations());
}

void DiskDetour(benchmark::State &state, const std::vector<Move> &points) {
    navbench::RayScene &scene = navbench::GetRayScene();
    static const dtQueryFilter filter;
    const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
    size_t i = 0, free = 0;
    for (auto _ : state) {
        const Ostra::Vec3f &p = points[i++ & 1023].start;
        const float centre[3] = {p.x, p.z, p.y};
        dtPolyRef ref = 0;
        float nearest[3];
        scene.detourQuery->findNearestPoly(centre, halfExtents, &filter, &ref, nearest);
        if (!ref) continue;
        float distance = 0.0f, hit[3], normal[3];
        scene.detourQuery->findDistanceToWall(ref, centre, Radius, &filter, &distance, hit, normal);
        free += !(distance < Radius);
    }
    state.counters["free"] = double(free) / double(state.iterations());
}

void FreeMoveOurs(benchmark::State &s) {
    MoveOurs(s, FreeMoves());
}
void FreeMoveDetour(benchmark::State &s) {
    MoveDetour(s, FreeMoves());
}
void WallMoveOurs(benchmark::State &s) {
    MoveOurs(s, WallMoves());
}
void WallMoveDetour(benchmark::State &s) {
    MoveDetour(s, WallMoves());
}
void OpenDiskOurs(benchmark::State &s) {
    DiskOurs(s, FreeMoves());
}
void OpenDiskDetour(benchmark::State &s) {
    DiskDetour(s, FreeMoves());
}
void WallDiskOurs(benchmark::State &s) {
    DiskOurs(s, WallMoves());
}
void WallDiskDetour(benchmark::State &s) {
    DiskDetour(s, WallMoves());
}

// Every move's result and arrival, and every disk's result, over both sets of inputs; with how far
// Detour's moves end from ours (ours keeps a distance to the border, so they differ by about it).
bool CheckResults(bool record) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::MoveOnNavMeshQuery<> move;
    Ostra::DiskCollisionQuery<> disk;
    bool same = true;
    const char *names[2] = {"moves open", "moves into walls"};
    // Recorded before the moves and disks were tuned.
    const std::uint64_t recorded[2][2] = {{0x89faf59556960712ull, 0xde6a1b9e24f6e383ull},
                                          {0x5b6eed93d9e4a517ull, 0x95c89f2a66144b60ull}};
    for (int set = 0; set < 2; ++set) {
        navdigest::Digest moves, disks;
        double farthest = 0.0, sum = 0.0;
        for (const Move &m : set ? WallMoves() : FreeMoves()) {
            move.BindToDatabase(scene.database.get());
            move.Initialize(m.start, m.direction, m.distance);
            move.PerformQuery();
            moves.Add(move.GetResult()), moves.Add(move.GetArrivalPos());
            disk.BindToDatabase(scene.database.get());
            disk.Initialize(m.start, Radius);
            disk.PerformQuery();
            disks.Add(disk.GetResult());
            float result[3];
            if (!DetourMove(m, result)) continue;
            const double d = std::hypot(double(result[0]) - move.GetArrivalPos().x,
                                        double(result[2]) - move.GetArrivalPos().y);
            farthest = std::max(farthest, d), sum += d;
        }
        move.BindToDatabase(nullptr);
        disk.BindToDatabase(nullptr);
        std::printf("%s: Detour's arrivals %.3f from ours on average, %.3f at most\n", names[set], sum / 1024,
                    farthest);
        const std::string name = names[set];
        same = navdigest::Same(name.c_str(), moves.h, recorded[set][0]) && same;
        same = navdigest::Same((std::string("disks ") + (set ? "by walls" : "open")).c_str(), disks.h,
                               recorded[set][1]) &&
               same;
    }
    return same || record;
}

BENCHMARK(FreeMoveOurs)->Name("MoveOnNavMeshOpen/ours");
BENCHMARK(FreeMoveDetour)->Name("MoveOnNavMeshOpen/detour");
BENCHMARK(WallMoveOurs)->Name("MoveOnNavMeshWall/ours");
BENCHMARK(WallMoveDetour)->Name("MoveOnNavMeshWall/detour");
BENCHMARK(OpenDiskOurs)->Name("DiskCollisionOpen/ours");
BENCHMARK(OpenDiskDetour)->Name("DiskCollisionOpen/detour");
BENCHMARK(WallDiskOurs)->Name("DiskCollisionWall/ours");
BENCHMARK(WallDiskDetour)->Name("DiskCollisionWall/detour");

} // namespace

int main(int argc, char **argv) {
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
