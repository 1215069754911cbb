// Bots: 200 bots walking round trips between two points of the A* benchmark's mesh, one frame being
// the world's update (spatialisation, path requests, path following) and each bot moved by its
// output velocity, beside Detour's crowd updating 200 agents over the same trips at the same speed,
// separation and obstacle avoidance off. At each end of its trip a bot or agent asks for the way
// back.
// Avoidance: 50, 200 or 1,000 bots with avoidance on walking round trips between random points of a
// square in the middle of the same mesh, sized so that every bot has about 16 square metres, beside
// Detour's crowd with its obstacle avoidance and separation on the same trips. One iteration is a
// frame; every case runs the same frames from the same start. Detour is set up as a game would for
// agents of radius 0.4 at 5 m/s: it looks for neighbours within 12 radii (4.8 m) every update and
// separates. Our bots run with the settings the engine ships (collection within 15 m every 30
// frames, no contact handling); "ours_8m_contacts", informative, collects every 10 frames within
// those 4.8 m plus the 3.3 m two bots walking at each other close between two collections (8 m)
// and handles contacts. The counters check the outcome: "min_legs" is the fewest trip ends a bot
// reached (at least 1: every bot arrived), "close_pairs" the pairs nearer than the sum of their
// radii, summed over the frames.

#include "bench_ratio.h"
#include "detour_tile.h"
#include "nav_bench_mesh.h"

#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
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

// A bot at the position on the database, walking at the benchmarks' speed; `closeAvoidance` sets
// the collection and contacts of ours_8m_contacts.
Ptr<Bot> MakeBot(Database *database, const Vec3f &position, bool closeAvoidance = false) {
    BotInitConfig init;
    init.m_database = database;
    init.m_position = position;
    BotConfig botConfig;
    botConfig.m_maxDesiredLinearSpeed = Speed;
    if (closeAvoidance) {
        botConfig.m_colliderCollectorConfig.m_collectionRadius = 8.0f;
        botConfig.m_colliderCollectorConfig.m_collectionFramePeriod = 10;
        botConfig.m_avoidanceConfig.m_enableContactHandling = true;
    }
    Ptr<Bot> bot;
    bot.Adopt(new Bot(init, botConfig));
    bot->AddToDatabase();
    return bot;
}

// Moves the bot by its output velocity over one frame, as a game does.
void StepBot(Bot &bot) {
    const Vec3f v = bot.GetOutputVelocity();
    bot.m_previousPosition = bot.m_position;
    bot.m_position =
        Vec3f{bot.m_position.x + v.x * TimeStep, bot.m_position.y + v.y * TimeStep, bot.m_position.z};
    bot.m_velocity = v;
    bot.m_positionChanged = true;
}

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
            Ptr<Bot> bot = MakeBot(database, trip.ends[0]);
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
            StepBot(bot);
            moving += bot.m_velocity.x != 0.0f || bot.m_velocity.y != 0.0f;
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

constexpr float AvoidRadius = 0.4f;
constexpr int AvoidFrames = 1200;

// Trips of the avoidance case: ends at least half the square's side apart.
std::vector<Trip> AvoidTrips(int count) {
    const float side = 4.0f * std::sqrt(float(count));
    const float centre = 0.5f * CellCount * 32 * navbench::PixelSize + 0.37f;
    std::mt19937 random(unsigned(count) * 7u + 3u);
    std::uniform_real_distribution<float> at(-0.5f * side, 0.5f * side);
    std::vector<Trip> trips;
    while (int(trips.size()) < count) {
        Trip trip;
        trip.ends[0] = Vec3f{centre + at(random), centre + at(random), 0.0f};
        trip.ends[1] = Vec3f{centre + at(random), centre + at(random), 0.0f};
        const float dx = trip.ends[1].x - trip.ends[0].x, dy = trip.ends[1].y - trip.ends[0].y;
        if (dx * dx + dy * dy >= 0.25f * side * side) trips.push_back(trip);
    }
    return trips;
}

// Pairs nearer than the sum of their radii, by a grid of cells one diameter wide.
int ClosePairs(const std::vector<Vec2f> &at) {
    const float size = 2.0f * AvoidRadius;
    std::vector<std::pair<long long, int>> keyed;
    keyed.reserve(at.size());
    auto key = [](long long x, long long y) { return x * 1000003LL + y; };
    for (size_t i = 0; i < at.size(); ++i)
        keyed.emplace_back(key((long long)std::floor(at[i].x / size), (long long)std::floor(at[i].y / size)),
                           int(i));
    std::sort(keyed.begin(), keyed.end());
    int pairs = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        const long long cx = (long long)std::floor(at[i].x / size),
                        cy = (long long)std::floor(at[i].y / size);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                auto it =
                    std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(key(cx + dx, cy + dy), 0));
                for (; it != keyed.end() && it->first == key(cx + dx, cy + dy); ++it) {
                    const size_t j = size_t(it->second);
                    if (j <= i) continue;
                    const float ex = at[j].x - at[i].x, ey = at[j].y - at[i].y;
                    pairs += ex * ex + ey * ey < size * size;
                }
            }
    }
    return pairs;
}

void OursAvoiding(benchmark::State &state, int count, bool closeAvoidance) {
    // A world of its own over the same mesh, linked once; each run brings its own bots.
    static World *world = [] {
        const navtest::BlobImage &image = GetScene().image; // the base system starts with it
        World *w = new World(1);
        Database *d = w->GetDatabase(0);
        d->SetupGenMetrics(navbench::GroundWithUpperFloors(CellCount).parameters);
        navtest::InsertActiveElement(*d, image);
        navtest::LinkActiveFloors(*d);
        return w;
    }();
    Database *database = world->GetDatabase(0);
    std::vector<Trip> trips = AvoidTrips(count);
    std::vector<Ptr<Bot>> bots;
    for (const Trip &trip : trips) {
        Ptr<Bot> bot = MakeBot(database, trip.ends[0], closeAvoidance);
        bot->SetEnableAvoidance(true);
        bot->UpdateSpatialization();
        bots.push_back(bot);
    }
    for (size_t i = 0; i < bots.size(); ++i)
        if (!bots[i]->ComputeNewPath(trips[i].ends[1])) std::abort();
    std::vector<int> legs(static_cast<size_t>(count), 0);
    std::vector<Vec2f> at(static_cast<size_t>(count));
    double close = 0;
    for (auto _ : state) {
        world->Update(TimeStep);
        for (size_t i = 0; i < bots.size(); ++i) {
            Bot &bot = *bots[i];
            Trip &trip = trips[i];
            StepBot(bot);
            if (!bot.IsComputingNewPath() &&
                bot.HasReachedPosition(trip.ends[trip.heading], ArrivalDistance)) {
                trip.heading ^= 1;
                ++legs[i];
                bot.ComputeNewPath(trip.ends[trip.heading]);
            }
        }
        state.PauseTiming();
        for (size_t i = 0; i < bots.size(); ++i)
            at[i] = Vec2f{bots[i]->m_position.x, bots[i]->m_position.y};
        close += ClosePairs(at);
        state.ResumeTiming();
    }
    state.counters["min_legs"] = *std::min_element(legs.begin(), legs.end());
    if (state.counters["min_legs"] < 1) state.SkipWithError("a bot never reached the end of its trip");
    state.counters["close_pairs"] = close;
    for (Ptr<Bot> &bot : bots)
        bot->Clear();
}

void DetourAvoiding(benchmark::State &state, int count) {
    Scene &scene = GetScene();
    std::vector<Trip> trips = AvoidTrips(count);
    dtCrowd *crowd = dtAllocCrowd();
    if (!crowd->init(count, 0.6f, scene.detourMesh)) std::abort();
    const dtQueryFilter *filter = crowd->getFilter(0);
    for (Trip &trip : trips) {
        for (int e = 0; e < 2; ++e) {
            float p[3], nearest[3];
            const float extents[3] = {0.5f, 1.0f, 0.5f};
            Scene::DetourPos(trip.ends[e], p);
            scene.detourQuery->findNearestPoly(p, extents, filter, &trip.polys[e], nearest);
            if (!trip.polys[e]) std::abort();
        }
        dtCrowdAgentParams params{};
        params.radius = AvoidRadius;
        params.height = 1.8f;
        params.maxAcceleration = 1000.0f; // our bots take their velocity at once
        params.maxSpeed = Speed;
        params.collisionQueryRange = params.radius * 12.0f;
        params.pathOptimizationRange = 30.0f;
        params.separationWeight = 2.0f;
        params.obstacleAvoidanceType = 3;
        params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                             DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        float start[3], end[3];
        Scene::DetourPos(trip.ends[0], start);
        Scene::DetourPos(trip.ends[1], end);
        const int agent = crowd->addAgent(start, &params);
        if (agent < 0 || !crowd->requestMoveTarget(agent, trip.polys[1], end)) std::abort();
    }
    std::vector<int> legs(static_cast<size_t>(count), 0);
    std::vector<Vec2f> at(static_cast<size_t>(count));
    double close = 0;
    for (auto _ : state) {
        crowd->update(TimeStep, nullptr);
        for (int i = 0; i < count; ++i) {
            const dtCrowdAgent *agent = crowd->getAgent(i);
            Trip &trip = trips[size_t(i)];
            float end[3];
            Scene::DetourPos(trip.ends[trip.heading], end);
            if (agent->targetState == DT_CROWDAGENT_TARGET_VALID &&
                dtVdist2D(agent->npos, end) < ArrivalDistance) {
                trip.heading ^= 1;
                ++legs[size_t(i)];
                Scene::DetourPos(trip.ends[trip.heading], end);
                crowd->requestMoveTarget(i, trip.polys[trip.heading], end);
            }
        }
        state.PauseTiming();
        for (int i = 0; i < count; ++i)
            at[size_t(i)] = Vec2f{crowd->getAgent(i)->npos[0], crowd->getAgent(i)->npos[2]};
        close += ClosePairs(at);
        state.ResumeTiming();
    }
    state.counters["min_legs"] = *std::min_element(legs.begin(), legs.end());
    if (state.counters["min_legs"] < 1) state.SkipWithError("a bot never reached the end of its trip");
    state.counters["close_pairs"] = close;
    dtFreeCrowd(crowd);
}

template <int Count> void OursAvoid(benchmark::State &state) {
    OursAvoiding(state, Count, false);
}
template <int Count> void OursAvoidClose(benchmark::State &state) {
    OursAvoiding(state, Count, true);
}
template <int Count> void DetourAvoid(benchmark::State &state) {
    DetourAvoiding(state, Count);
}

BENCHMARK(Ours)->Name("Bots/ours");
BENCHMARK(Detour)->Name("Bots/detour");
// The same bots in channel mode (avoidance off), against the same crowd.
BENCHMARK(Spline)->Name("BotsSpline/ours");
BENCHMARK(Detour)->Name("BotsSpline/detour");
BENCHMARK(OursAvoid<50>)->Name("Avoid50/ours")->Iterations(AvoidFrames);
BENCHMARK(OursAvoidClose<50>)->Name("Avoid50/ours_8m_contacts")->Iterations(AvoidFrames);
BENCHMARK(DetourAvoid<50>)->Name("Avoid50/detour")->Iterations(AvoidFrames);
BENCHMARK(OursAvoid<200>)->Name("Avoid200/ours")->Iterations(AvoidFrames);
BENCHMARK(OursAvoidClose<200>)->Name("Avoid200/ours_8m_contacts")->Iterations(AvoidFrames);
BENCHMARK(DetourAvoid<200>)->Name("Avoid200/detour")->Iterations(AvoidFrames);
BENCHMARK(OursAvoid<1000>)->Name("Avoid1000/ours")->Iterations(AvoidFrames);
BENCHMARK(OursAvoidClose<1000>)->Name("Avoid1000/ours_8m_contacts")->Iterations(AvoidFrames);
BENCHMARK(DetourAvoid<1000>)->Name("Avoid1000/detour")->Iterations(AvoidFrames);

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
