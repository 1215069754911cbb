// Channels: our path finder with and without its channel stage beside Detour's findPath and
// findStraightPath over the same triangles (one tile), and the channel stage alone from the raw
// path beside findStraightPath with all crossings over the same pair's corridor (informative). The
// meshes are 8 x 8 and 16 x 16 squares of 5.12 m with a fifth of the squares removed (fixed seed),
// 200 pairs of square centres each. The stage counters give the shares of the channel statistics.

#include "bench_ratio.h"

#include "nav_channel_scene.h"

using namespace Ostra;
using navbench::GetScene;
using navbench::Pair;
using navbench::Scene;

namespace {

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
