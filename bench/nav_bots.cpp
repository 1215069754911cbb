// Bots: 200 bots walking round trips between two points of the A* benchmark's mesh, one frame being
// the world's update (spatialisation, path requests, path following) and each bot moved by its
// output velocity, beside Detour's crowd updating 200 agents over the same trips at the same speed,
// separation and obstacle avoidance off. At each end of its trip a bot or agent asks for the way
// back.

#include "bench_ratio.h"
#include "detour_tile.h"
#include "nav_bench_mesh.h"

#include "navigation/support/activemesh.cpp"
#include "navigation/support/testmesh.cpp"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

constexpr int CellCount = 60;
constexpr u32 BotCount = 200;
constexpr float TimeStep = 1.0f / 30.0f;
constexpr float Speed = 5.0f;
constexpr float ArrivalDistance = 0.3f;

struct Trip {
    Vec3f ends[2];
    dtPolyRef polys[2] = {0, 0};
    int heading = 1; // index of the end walked to
};

struct Scene {
    navtest::BlobImage image;
    World *world = nullptr;
    Database *database = nullptr;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    dtCrowd *crowd = nullptr;
    std::vector<Ptr<Bot>> bots;
    std::vector<Trip> ours, theirs;

    Scene() {
        BaseSystemConfig config;
        BaseSystem::Init(config);
        navtest::TestMesh mesh = navbench::GroundWithUpperFloors(CellCount);
        image = mesh.Build();
        world = new World(1);
        database = world->GetDatabase(0);
        database->SetupGenMetrics(mesh.parameters);
        navtest::InsertActiveElement(*database, image);
        navtest::LinkActiveFloors(*database);
        std::vector<unsigned short> verts, polys;
        navbench::DetourPolysFromTestMesh(mesh, verts, polys);
        navbench::CreateDetourTile(verts, polys, CellCount * 32 * navbench::PixelSize, detourMesh,
                                   detourQuery);
        crowd = dtAllocCrowd();
        if (!crowd->init(int(BotCount), 0.6f, detourMesh)) std::abort();
        PickTrips();
        for (Trip &trip : ours) {
            BotInitConfig init;
            init.m_database = database;
            init.m_position = trip.ends[0];
            BotConfig botConfig;
            botConfig.m_maxDesiredLinearSpeed = Speed;
            Ptr<Bot> bot;
            bot.Adopt(new Bot(init, botConfig));
            bot->AddToDatabase();
            if (!bot->ComputeNewPath(trip.ends[1])) std::abort();
            bots.push_back(bot);
        }
        for (Trip &trip : theirs) {
            dtCrowdAgentParams params{};
            params.radius = 0.4f;
            params.height = 1.8f;
            params.maxAcceleration = 1000.0f; // our bots take their velocity at once
            params.maxSpeed = Speed;
            params.collisionQueryRange = params.radius * 12.0f;
            params.pathOptimizationRange = 30.0f;
            params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
            float start[3], end[3];
            DetourPos(trip.ends[0], start);
            DetourPos(trip.ends[1], end);
            const int agent = crowd->addAgent(start, &params);
            if (agent < 0 || !crowd->requestMoveTarget(agent, trip.polys[1], end)) std::abort();
        }
    }

    static void DetourPos(const Vec3f &p, float *out) {
        out[0] = p.x;
        out[1] = p.z;
        out[2] = p.y;
    }

    // Trips that both sides can walk: ours found by the path finder, Detour's by its own.
    void PickTrips() {
        const float cell = 32 * navbench::PixelSize;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> at(2, CellCount - 3), offset(-8, 8);
        Ptr<AStarQuery<>> query;
        query.Adopt(new AStarQuery<>());
        query->BindToDatabase(database);
        dtQueryFilter filter;
        std::vector<dtPolyRef> path(4096);
        while (ours.size() < BotCount) {
            const int x = at(random), y = at(random);
            Trip trip;
            trip.ends[0] = Vec3f{(float(x) + 0.3f) * cell, (float(y) + 0.3f) * cell, 0.0f};
            trip.ends[1] = Vec3f{(float(x + offset(random)) + 0.6f) * cell,
                                 (float(y + offset(random)) + 0.6f) * cell, 0.0f};
            query->Initialize(trip.ends[0], trip.ends[1]);
            query->PerformQueryBlocking();
            if (query->GetResult() != AStarQueryResult_PathFound) continue;
            float p[2][3], nearest[3];
            const float extents[3] = {0.1f, 0.5f, 0.1f};
            for (int e = 0; e < 2; ++e) {
                DetourPos(trip.ends[e], p[e]);
                detourQuery->findNearestPoly(p[e], extents, &filter, &trip.polys[e], nearest);
            }
            if (!trip.polys[0] || !trip.polys[1]) continue;
            int count = 0;
            detourQuery->findPath(trip.polys[0], trip.polys[1], p[0], p[1], &filter, path.data(), &count,
                                  int(path.size()));
            if (count == 0 || path[size_t(count - 1)] != trip.polys[1]) continue;
            ours.push_back(trip);
        }
        theirs = ours;
    }
};

Scene &GetScene() {
    static Scene scene;
    return scene;
}

// The bots follow their trips in the trajectory mode given (0 shortcut, 1 channel and spline).
void OursInMode(benchmark::State &state, u32 mode) {
    Scene &scene = GetScene();
    for (u32 i = 0; i < BotCount; ++i) {
        Bot &bot = *scene.bots[i];
        if (bot.GetTrajectoryMode() == mode) continue;
        bot.SetTrajectoryMode(mode);
        bot.ComputeNewPath(scene.ours[i].ends[scene.ours[i].heading]);
    }
    double moving = 0, offMesh = 0;
    for (auto _ : state) {
        scene.world->Update(TimeStep);
        for (u32 i = 0; i < BotCount; ++i) {
            Bot &bot = *scene.bots[i];
            Trip &trip = scene.ours[i];
            const Vec3f v = bot.GetOutputVelocity();
            bot.m_previousPosition = bot.m_position;
            bot.m_position =
                Vec3f{bot.m_position.x + v.x * TimeStep, bot.m_position.y + v.y * TimeStep, bot.m_position.z};
            bot.m_velocity = v;
            bot.m_positionChanged = true;
            moving += v.x != 0.0f || v.y != 0.0f;
            if (!bot.IsComputingNewPath() &&
                bot.HasReachedPosition(trip.ends[trip.heading], ArrivalDistance)) {
                trip.heading ^= 1;
                bot.ComputeNewPath(trip.ends[trip.heading]);
            }
        }
    }
    for (const Ptr<Bot> &bot : scene.bots)
        offMesh += !bot->GetNavTrianglePtr(scene.database).IsValid();
    // The share of bots that walk, and of those off the mesh at the end, as checks that the frames
    // do the work of following.
    state.counters["moving"] = moving / double(state.iterations() * BotCount);
    state.counters["off_mesh"] = offMesh / double(BotCount);
}

void Ours(benchmark::State &state) {
    OursInMode(state, 0);
}

void Spline(benchmark::State &state) {
    OursInMode(state, 1);
}

void Detour(benchmark::State &state) {
    Scene &scene = GetScene();
    double moving = 0;
    for (auto _ : state) {
        scene.crowd->update(TimeStep, nullptr);
        for (u32 i = 0; i < BotCount; ++i) {
            const dtCrowdAgent *agent = scene.crowd->getAgent(int(i));
            Trip &trip = scene.theirs[i];
            moving += dtVlenSqr(agent->vel) > 0.0f;
            float end[3];
            Scene::DetourPos(trip.ends[trip.heading], end);
            if (agent->targetState == DT_CROWDAGENT_TARGET_VALID &&
                dtVdist2D(agent->npos, end) < ArrivalDistance) {
                trip.heading ^= 1;
                Scene::DetourPos(trip.ends[trip.heading], end);
                scene.crowd->requestMoveTarget(int(i), trip.polys[trip.heading], end);
            }
        }
    }
    state.counters["moving"] = moving / double(state.iterations() * BotCount);
}

BENCHMARK(Ours)->Name("Bots/ours");
BENCHMARK(Detour)->Name("Bots/detour");
// The same bots in channel mode (avoidance off), against the same crowd.
BENCHMARK(Spline)->Name("BotsSpline/ours");
BENCHMARK(Detour)->Name("BotsSpline/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
