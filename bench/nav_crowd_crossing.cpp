// Crowd crossing: 100 or 200 bots spread on a 50 m circle over open ground (and 50 on the sample
// arena's 18 m circle, the engine run's crossing), each walking to the point opposite its start with
// avoidance on, beside Detour's crowd moving as many agents over the same mesh and trips at the same
// speed with its obstacle avoidance and separation. One iteration is a whole crossing; the counter
// "arrival_s" is the simulated time until the last one arrived (60 s when some never do), the
// figure the frame budgets of the crowd test and the engine run are derived from.

#include "bench_ratio.h"
#include "detour_tile.h"

#include "navigation/support/activemesh.h"
#include "navigation/support/crowdcrossing.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>

#include <cstdlib>
#include <utility>
#include <vector>

using namespace Ostra;
using navtest::CrowdCrossing;

namespace {

constexpr int FrameCap = 1800;

void DetourPos(const Vec3f &p, float *out) {
    out[0] = p.x;
    out[1] = p.z;
    out[2] = p.y;
}

struct Scene {
    CrowdCrossing crossing;
    dtNavMesh *mesh = nullptr;
    dtNavMeshQuery *query = nullptr;
    explicit Scene(CrowdCrossing c) : crossing(std::move(c)) {
        std::vector<unsigned short> verts, polys;
        navbench::DetourPolysFromTestMesh(crossing.mesh, verts, polys);
        navbench::CreateDetourTile(verts, polys, crossing.extent, mesh, query);
    }
};

Scene &OpenScene() {
    static Scene scene(CrowdCrossing::Open());
    return scene;
}

Scene &ArenaScene() {
    static Scene scene(CrowdCrossing::ArenaLeftHalf());
    return scene;
}

void StartBaseSystem() {
    static bool started = false;
    if (started) return;
    BaseSystemConfig config;
    BaseSystem::Init(config);
    started = true;
}

void Ours(benchmark::State &state, const Scene &scene, int n) {
    StartBaseSystem();
    int frames = 0;
    for (auto _ : state) {
        navtest::CrowdCrossingWorld crowd(scene.crossing, n);
        if (!crowd.AllPathsRequested()) std::abort();
        frames = crowd.FramesUntilAllArrive(FrameCap);
        if (frames < 0) frames = FrameCap;
    }
    state.counters["arrival_s"] = double(frames) * CrowdCrossing::TimeStep;
}

void Detour(benchmark::State &state, const Scene &ground, int n) {
    int frames = 0;
    for (auto _ : state) {
        dtCrowd *crowd = dtAllocCrowd();
        if (!crowd->init(n, 0.6f, ground.mesh)) std::abort();
        const dtQueryFilter *filter = crowd->getFilter(0);
        std::vector<Vec3f> goals;
        for (int i = 0; i < n; ++i) {
            dtCrowdAgentParams params{};
            params.radius = 0.4f; // the mesh's entity radius, as our bots take it
            params.height = 1.8f;
            params.maxAcceleration = 1000.0f; // our bots take their velocity at once
            params.maxSpeed = CrowdCrossing::Speed;
            params.collisionQueryRange = params.radius * 12.0f;
            params.pathOptimizationRange = 30.0f;
            params.separationWeight = 2.0f;
            params.obstacleAvoidanceType = 3;
            params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE |
                                 DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
            float start[3], goal[3], nearest[3];
            DetourPos(ground.crossing.Start(i, n), start);
            DetourPos(ground.crossing.Goal(i, n), goal);
            const float extents[3] = {0.5f, 1.0f, 0.5f};
            dtPolyRef poly = 0;
            ground.query->findNearestPoly(goal, extents, filter, &poly, nearest);
            const int agent = crowd->addAgent(start, &params);
            if (agent < 0 || !poly || !crowd->requestMoveTarget(agent, poly, nearest)) std::abort();
            goals.push_back(ground.crossing.Goal(i, n));
        }
        std::vector<bool> arrived(size_t(n), false);
        int count = 0;
        frames = FrameCap;
        for (int frame = 1; frame <= FrameCap && count < n; ++frame) {
            crowd->update(CrowdCrossing::TimeStep, nullptr);
            for (int i = 0; i < n; ++i) {
                if (arrived[size_t(i)]) continue;
                float goal[3];
                DetourPos(goals[size_t(i)], goal);
                if (dtVdist2D(crowd->getAgent(i)->npos, goal) < CrowdCrossing::ArrivalRadius) {
                    arrived[size_t(i)] = true;
                    ++count;
                }
            }
            if (count == n) frames = frame;
        }
        dtFreeCrowd(crowd);
    }
    state.counters["arrival_s"] = double(frames) * CrowdCrossing::TimeStep;
}

void Ours100(benchmark::State &state) {
    Ours(state, OpenScene(), 100);
}
void Detour100(benchmark::State &state) {
    Detour(state, OpenScene(), 100);
}
void Ours200(benchmark::State &state) {
    Ours(state, OpenScene(), 200);
}
void Detour200(benchmark::State &state) {
    Detour(state, OpenScene(), 200);
}
void OursArena(benchmark::State &state) {
    Ours(state, ArenaScene(), 50);
}
void DetourArena(benchmark::State &state) {
    Detour(state, ArenaScene(), 50);
}

BENCHMARK(Ours100)->Name("Crossing100/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Detour100)->Name("Crossing100/detour")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ours200)->Name("Crossing200/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Detour200)->Name("Crossing200/detour")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OursArena)->Name("ArenaCrossing50/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DetourArena)->Name("ArenaCrossing50/detour")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
