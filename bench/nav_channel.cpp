// Channels: our path finder with and without its channel stage beside Detour's findPath and
// findStraightPath over the same triangles (one tile), and the channel stage alone from the raw
// path beside findStraightPath with all crossings over the same pair's corridor (informative). The
// meshes are 8 x 8 and 16 x 16 squares of 5.12 m with a fifth of the squares removed (fixed seed),
// 200 pairs of square centres each. The stage counters give the shares of the channel statistics.

#include "bench_ratio.h"
#include "detour_tile.h"
#include "nav_bench_mesh.h"

// The test kit writes the mesh; its sources are compiled into this program.
#include "navigation/support/activemesh.cpp"
#include "navigation/support/testmesh.cpp"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/queries/utils/channelarraywork.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <memory>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

constexpr int SquarePixels = 4; // 5.12 m
constexpr u32 PairCount = 200;

struct Pair {
    Vec3f start, dest;
    dtPolyRef startPoly = 0, destPoly = 0;
    Ptr<Path> raw;                   // our path without channels, when found
    std::vector<dtPolyRef> corridor; // Detour's, when found
};

struct Scene {
    navtest::BlobImage image;
    std::unique_ptr<Database> database;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    dtQueryFilter filter;
    std::vector<Pair> pairs;

    explicit Scene(int squares) {
        static bool started = false;
        if (!started) {
            BaseSystemConfig config;
            BaseSystem::Init(config);
            started = true;
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<std::pair<int, int>> kept;
        navtest::TestMesh mesh;
        const int cells = squares * SquarePixels / 32;
        for (int cy = 0; cy < cells; ++cy)
            for (int cx = 0; cx < cells; ++cx)
                mesh.AddFloor(cx, cy);
        for (int y = 0; y < squares; ++y)
            for (int x = 0; x < squares; ++x) {
                if (unit(random) < 0.2f) continue;
                const int px = x * SquarePixels, py = y * SquarePixels;
                navtest::TestFloor &floor = mesh.cells[size_t((py / 32) * cells + px / 32)].floors[0];
                floor.AddSquare(px % 32, py % 32, px % 32 + SquarePixels, py % 32 + SquarePixels);
                kept.push_back({x, y});
            }
        image = mesh.Build();
        database = std::make_unique<Database>();
        database->SetupGenMetrics(mesh.parameters);
        navtest::InsertActiveElement(*database, image);
        navtest::LinkActiveFloors(*database);
        std::vector<unsigned short> verts, polys;
        navbench::DetourPolysFromTestMesh(mesh, verts, polys);
        navbench::CreateDetourTile(verts, polys, cells * 32 * navbench::PixelSize, detourMesh, detourQuery,
                                   {});
        if (dtStatusFailed(detourQuery->init(detourMesh, 65535))) std::abort();

        std::uniform_int_distribution<size_t> pick(0, kept.size() - 1);
        const float side = SquarePixels * navbench::PixelSize;
        auto centre = [&](const std::pair<int, int> &s) {
            return Vec3f{(float(s.first) + 0.5f) * side, (float(s.second) + 0.5f) * side, 0.0f};
        };
        Ptr<AStarQuery<DefaultTraverseLogic>> query;
        query.Adopt(new AStarQuery<DefaultTraverseLogic>());
        std::vector<dtPolyRef> path(4096);
        while (pairs.size() < PairCount) {
            Pair p;
            p.start = centre(kept[pick(random)]);
            p.dest = centre(kept[pick(random)]);
            if (p.start.x == p.dest.x && p.start.y == p.dest.y) continue;
            p.startPoly = Poly(p.start);
            p.destPoly = Poly(p.dest);
            query->BindToDatabase(database.get());
            query->Initialize(p.start, p.dest);
            query->m_propagationBoxExtent = 0.0f;
            query->PerformQueryBlocking(nullptr);
            if (query->GetResult() == AStarQueryResult_PathFound) p.raw = query->GetPath();
            const float s[3] = {p.start.x, p.start.z, p.start.y}, d[3] = {p.dest.x, p.dest.z, p.dest.y};
            int count = 0;
            const dtStatus status = detourQuery->findPath(p.startPoly, p.destPoly, s, d, &filter, path.data(),
                                                          &count, int(path.size()));
            if (!dtStatusDetail(status, DT_PARTIAL_RESULT) && count > 0 && path[count - 1] == p.destPoly)
                p.corridor.assign(path.begin(), path.begin() + count);
            pairs.push_back(std::move(p));
        }
    }
    dtPolyRef Poly(const Vec3f &at) {
        const float centre[3] = {at.x, at.z, at.y}, halfExtents[3] = {0.1f, 0.5f, 0.1f};
        float nearest[3];
        dtPolyRef poly = 0;
        detourQuery->findNearestPoly(centre, halfExtents, &filter, &poly, nearest);
        if (!poly) std::abort();
        return poly;
    }
};

Scene &GetScene(int squares) {
    static Scene small(8), large(16);
    return squares == 8 ? small : large;
}

void Ours(benchmark::State &state, int squares, bool channel) {
    Scene &scene = GetScene(squares);
    Ptr<AStarQuery<DefaultTraverseLogic>> query;
    query.Adopt(new AStarQuery<DefaultTraverseLogic>());
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Pair &p = scene.pairs[i++ % scene.pairs.size()];
        query->BindToDatabase(scene.database.get());
        query->Initialize(p.start, p.dest);
        query->m_propagationBoxExtent = 0.0f;
        query->m_channelComputationMode = channel ? 1 : 0;
        query->PerformQueryBlocking(nullptr);
        reached += query->GetResult() == AStarQueryResult_PathFound;
    }
    state.counters["reached"] = double(reached) / double(state.iterations());
}

void Detour(benchmark::State &state, int squares) {
    Scene &scene = GetScene(squares);
    std::vector<dtPolyRef> path(4096);
    std::vector<float> straight(3 * 4096);
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Pair &p = scene.pairs[i++ % scene.pairs.size()];
        const float s[3] = {p.start.x, p.start.z, p.start.y}, d[3] = {p.dest.x, p.dest.z, p.dest.y};
        int count = 0;
        const dtStatus status = scene.detourQuery->findPath(p.startPoly, p.destPoly, s, d, &scene.filter,
                                                            path.data(), &count, int(path.size()));
        const bool found =
            !dtStatusDetail(status, DT_PARTIAL_RESULT) && count > 0 && path[count - 1] == p.destPoly;
        reached += found;
        if (!found) continue;
        int straightCount = 0;
        scene.detourQuery->findStraightPath(s, d, path.data(), count, straight.data(), nullptr, nullptr,
                                            &straightCount, int(straight.size() / 3));
        benchmark::DoNotOptimize(straightCount);
    }
    state.counters["reached"] = double(reached) / double(state.iterations());
}

// The driver alone from each found raw path; the stage shares of its statistics as counters.
void Stage(benchmark::State &state, int squares) {
    Scene &scene = GetScene(squares);
    std::unique_ptr<ChannelArrayComputer> computer = std::make_unique<ChannelArrayComputer>();
    WorkingMemory *memory = &scene.database->m_workingMemory;
    ChannelArrayComputerStats sum;
    size_t i = 0, done = 0;
    for (auto _ : state) {
        const Pair *p = nullptr;
        while (!p || !p->raw)
            p = &scene.pairs[i++ % scene.pairs.size()];
        computer->Initialize(p->raw.Get(), 0xFFFFFFFF);
        while (!computer->IsFinal())
            computer->Advance<DefaultTraverseLogic>(memory);
        done += computer->m_state == ChannelArrayComputer::State_Done;
        const ChannelArrayComputerStats &s = computer->m_stats;
        sum.m_diagonalStripComputer += s.m_diagonalStripComputer;
        sum.m_stringPuller += s.m_stringPuller;
        sum.m_gateArrayComputer += s.m_gateArrayComputer;
        sum.m_createAggregatePath += s.m_createAggregatePath;
        sum.m_totalWithVisualDebug += s.m_totalWithVisualDebug;
        computer->Clear();
    }
    state.counters["done"] = double(done) / double(state.iterations());
    state.counters["strip%"] = sum.GetPercentage(sum.m_diagonalStripComputer);
    state.counters["pull%"] = sum.GetPercentage(sum.m_stringPuller);
    state.counters["gates%"] = sum.GetPercentage(sum.m_gateArrayComputer);
    state.counters["aggregate%"] = sum.GetPercentage(sum.m_createAggregatePath);
}

void DetourAllCrossings(benchmark::State &state, int squares) {
    Scene &scene = GetScene(squares);
    std::vector<float> straight(3 * 4096);
    size_t i = 0;
    for (auto _ : state) {
        const Pair *p = nullptr;
        while (!p || p->corridor.empty() || !p->raw)
            p = &scene.pairs[i++ % scene.pairs.size()];
        const float s[3] = {p->start.x, p->start.z, p->start.y}, d[3] = {p->dest.x, p->dest.z, p->dest.y};
        int straightCount = 0;
        scene.detourQuery->findStraightPath(s, d, p->corridor.data(), int(p->corridor.size()),
                                            straight.data(), nullptr, nullptr, &straightCount,
                                            int(straight.size() / 3), DT_STRAIGHTPATH_ALL_CROSSINGS);
        benchmark::DoNotOptimize(straightCount);
    }
}

BENCHMARK_CAPTURE(Ours, 8, 8, false)->Name("AStar/holed8/ours");
BENCHMARK_CAPTURE(Detour, 8, 8)->Name("AStar/holed8/detour");
BENCHMARK_CAPTURE(Ours, 8c, 8, true)->Name("AStarChannel/holed8/ours");
BENCHMARK_CAPTURE(Detour, 8c, 8)->Name("AStarChannel/holed8/detour");
BENCHMARK_CAPTURE(Stage, 8, 8)->Name("ChannelStage/holed8/ours");
BENCHMARK_CAPTURE(DetourAllCrossings, 8, 8)->Name("ChannelStage/holed8/detour");
BENCHMARK_CAPTURE(Ours, 16, 16, false)->Name("AStar/holed16/ours");
BENCHMARK_CAPTURE(Detour, 16, 16)->Name("AStar/holed16/detour");
BENCHMARK_CAPTURE(Ours, 16c, 16, true)->Name("AStarChannel/holed16/ours");
BENCHMARK_CAPTURE(Detour, 16c, 16)->Name("AStarChannel/holed16/detour");
BENCHMARK_CAPTURE(Stage, 16, 16)->Name("ChannelStage/holed16/ours");
BENCHMARK_CAPTURE(DetourAllCrossings, 16, 16)->Name("ChannelStage/holed16/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
