// Channels: our path finder with and without its channel stage beside Detour's findPath and
// findStraightPath over the same triangles (one tile), and the channel stage alone from the raw
// path beside findStraightPath with all crossings over the same pair's corridor (informative). The
// meshes are 8 x 8 and 16 x 16 squares of 5.12 m with a fifth of the squares removed (fixed seed),
// 200 pairs of square centres each. The stage counters give the shares of the channel statistics.
// Before timing the outputs of every case are checked against recorded digests and our paths
// against Detour's (exit 1 on a difference).

#include "bench_ratio.h"

#include "nav_channel_scene.h"
#include "nav_result_digest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// --channel_dump=FILE writes every channel the driver computes on both meshes (the pairs above, then
// seeded pairs of any points on the mesh), floats as their bits, so that two builds compare with cmp.
void DumpFloat(FILE *f, float v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    std::fprintf(f, " %08x", bits);
}

void DumpVec(FILE *f, const Vec3f &v) {
    DumpFloat(f, v.x);
    DumpFloat(f, v.y);
    DumpFloat(f, v.z);
}

void DumpChannels(FILE *f, Scene &scene, Path *raw, ChannelArrayComputer &computer) {
    computer.Initialize(raw, 0xFFFFFFFF);
    while (!computer.IsFinal())
        computer.Advance<DefaultTraverseLogic>(&scene.database->m_workingMemory);
    std::fprintf(f, "state %d\n", computer.m_state);
    if (computer.m_state == ChannelArrayComputer::State_Done) {
        const Path &path = *computer.m_aggregatePath;
        std::fprintf(f, "path %u", path.GetNodeCount());
        for (u32 n = 0; n < path.GetNodeCount(); ++n)
            DumpVec(f, path.GetNodePosition(n));
        for (u32 e = 0; e < path.GetEdgeCount(); ++e)
            std::fprintf(f, " %d", int(path.GetEdgeType(e)));
        std::fprintf(f, "\n");
        for (const Ptr<Channel> &c : path.m_channelArray->m_channels) {
            std::fprintf(f, "channel %u %u\n", c->m_firstAggregatePathEdgeIdx, c->GetGateCount());
            for (const Gate &g : c->m_gates) {
                std::fprintf(f, "gate %u", g.m_type);
                DumpVec(f, g.m_leftPos);
                DumpVec(f, g.m_pathPos);
                DumpVec(f, g.m_rightPos);
                DumpFloat(f, g.m_leftWidth);
                DumpFloat(f, g.m_rightWidth);
                std::fprintf(f, "\n");
            }
            for (const Array<Vec2f> *line : {&c->m_preChannelPolyline, &c->m_postChannelPolyline}) {
                std::fprintf(f, "polyline %u", u32(line->GetSize()));
                for (const Vec2f &v : *line) {
                    DumpFloat(f, v.x);
                    DumpFloat(f, v.y);
                }
                std::fprintf(f, "\n");
            }
        }
    }
    computer.Clear();
}

void DumpAll(FILE *f) {
    GetScene(8); // starts the library before the computer is made on its heap
    std::unique_ptr<ChannelArrayComputer> computer = std::make_unique<ChannelArrayComputer>();
    for (int squares : {8, 16}) {
        Scene &scene = GetScene(squares);
        for (size_t i = 0; i < scene.pairs.size(); ++i) {
            if (!scene.pairs[i].raw) continue;
            std::fprintf(f, "pair %d %zu\n", squares, i);
            DumpChannels(f, scene, scene.pairs[i].raw.Get(), *computer);
        }
        std::mt19937 random(5);
        const float side = float(squares * navbench::SquarePixels) * navbench::PixelSize;
        std::uniform_real_distribution<float> at(0.0f, side);
        Ptr<AStarQuery<DefaultTraverseLogic>> query;
        query.Adopt(new AStarQuery<DefaultTraverseLogic>());
        for (int i = 0; i < 600; ++i) {
            const Vec3f start{at(random), at(random), 0.0f}, dest{at(random), at(random), 0.0f};
            query->BindToDatabase(scene.database.get());
            query->Initialize(start, dest);
            query->m_propagationBoxExtent = 0.0f;
            query->PerformQueryBlocking(nullptr);
            std::fprintf(f, "point pair %d %d %d\n", squares, i, int(query->GetResult()));
            if (query->GetResult() != AStarQueryResult_PathFound) continue;
            Ptr<Path> raw = query->GetPath();
            DumpChannels(f, scene, raw.Get(), *computer);
        }
    }
}

// Before timing, on both meshes: the digest of the dump (every channel the driver computes, as the
// stage cases do), of our whole query's outputs with and without channels and of Detour's straight
// paths with all crossings, against those recorded from the build the check was added to; and our
// paths against Detour's straight paths over the same pairs: none reached by one side only, and
// over the pairs both reach lengths at most 2 % longer without channels (1.0181 and 1.0007 when
// recorded) and 13 % with them (1.1206 and 1.0719: channels keep their clearance at corners,
// which Detour's string pulls tight).
bool CheckResults(bool record) {
    // Recorded from the build whose channels keep every section's gates below its border corners,
    // those under a turn's start gate leaning past the section's end too.
    bool same = navdigest::Same("channel dump", navdigest::DigestOfWritten(DumpAll), 0x7d0c741a67f97928ull);
    const std::uint64_t recorded[2][3] = {
        {0x51bf70042a8915f1ull, 0x2a346a069c12c488ull, 0xc33c37d35220c7a5ull},
        {0xd06bf60e373cdd5dull, 0xcab0931fbdf5759eull, 0x7ecdef650e0e0ca0ull}};
    std::vector<dtPolyRef> polys(4096);
    std::vector<float> straight(3 * 4096);
    Ptr<AStarQuery<DefaultTraverseLogic>> query;
    query.Adopt(new AStarQuery<DefaultTraverseLogic>());
    for (int m = 0; m < 2; ++m) {
        const int squares = m == 0 ? 8 : 16;
        Scene &scene = GetScene(squares);
        navdigest::Digest ours[2], crossings;
        double length[2] = {0.0, 0.0}, detourLength = 0.0;
        int oneSide = 0;
        for (const Pair &p : scene.pairs) {
            const float s[3] = {p.start.x, p.start.z, p.start.y}, d[3] = {p.dest.x, p.dest.z, p.dest.y};
            int count = 0, straightCount = 0;
            const dtStatus status = scene.detourQuery->findPath(p.startPoly, p.destPoly, s, d, &scene.filter,
                                                                polys.data(), &count, int(polys.size()));
            const bool found =
                !dtStatusDetail(status, DT_PARTIAL_RESULT) && count > 0 && polys[count - 1] == p.destPoly;
            if (found)
                scene.detourQuery->findStraightPath(s, d, polys.data(), count, straight.data(), nullptr,
                                                    nullptr, &straightCount, int(straight.size() / 3));
            const float pathLength = navbench::Length2d(straight.data(), straightCount, 3, 2);
            for (int channel = 0; channel < 2; ++channel) {
                query->BindToDatabase(scene.database.get());
                query->Initialize(p.start, p.dest);
                query->m_propagationBoxExtent = 0.0f;
                query->m_channelComputationMode = u32(channel);
                query->PerformQueryBlocking(nullptr);
                const Path *path =
                    query->GetResult() == AStarQueryResult_PathFound ? query->GetPath() : nullptr;
                ours[channel].Add(query->GetResult());
                if (path) {
                    ours[channel].Add(path->GetNodeCount());
                    for (u32 n = 0; n < path->GetNodeCount(); ++n)
                        ours[channel].Add(path->GetNodePosition(n));
                }
                oneSide += bool(path) != found;
                if (!path || !found) continue;
                length[channel] +=
                    navbench::Length2d(&path->GetNodePosition(0).x, int(path->GetNodeCount()), 3, 1);
                if (channel == 0) detourLength += pathLength;
            }
            if (p.corridor.empty() || !p.raw) continue;
            crossings.Add(scene.detourQuery->findStraightPath(
                s, d, p.corridor.data(), int(p.corridor.size()), straight.data(), nullptr, nullptr,
                &straightCount, int(straight.size() / 3), DT_STRAIGHTPATH_ALL_CROSSINGS));
            crossings.Add(straightCount);
            crossings.Bytes(straight.data(), sizeof(float) * 3 * size_t(straightCount));
        }
        const double ratio[2] = {length[0] / detourLength, length[1] / detourLength};
        std::printf(
            "holed%d: length over Detour's %.4f, with channels %.4f; %d pairs reached by one side only\n",
            squares, ratio[0], ratio[1], oneSide);
        if (oneSide || ratio[0] > 1.02 || ratio[1] > 1.13) {
            std::printf("holed%d: DIFFERENT from Detour's paths\n", squares);
            same = false;
        }
        const std::string n = "holed" + std::to_string(squares);
        same = navdigest::Same((n + " path").c_str(), ours[0].h, recorded[m][0]) && same;
        same = navdigest::Same((n + " channel path").c_str(), ours[1].h, recorded[m][1]) && same;
        same = navdigest::Same((n + " detour crossings").c_str(), crossings.h, recorded[m][2]) && same;
    }
    return same || record;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--channel_dump=", 15) == 0) {
            FILE *f = std::fopen(argv[i] + 15, "w");
            if (!f) std::abort();
            DumpAll(f);
            std::fclose(f);
            return 0;
        }
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
