// Path following: 256 bots walking along paths found across the A* benchmark's mesh, one frame of
// each bot's path follower update (validity interval, progress) and shortcut trajectory (target on
// path, velocity), beside Detour's path corridor (movePosition and optimizePathVisibility toward
// the next corner) moving agents along the same paths at the same speed. A bot that reaches its
// path's end starts it again.

#include "bench_ratio.h"
#include "detour_tile.h"
#include "nav_bench_mesh.h"
#include "nav_result_digest.h"

#include "navigation/support/activemesh.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourPathCorridor.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

constexpr int CellCount = 60;
constexpr u32 BotCount = 256;
constexpr float TimeStep = 1.0f / 30.0f;
// Times TimeStep this is 5/30, about 0.167 units: the longest step of a Detour agent in one frame.
// The bots get the same figure as their greatest desired speed.
constexpr float Speed = 5.0f;

// The bot's own trajectory step clears its pending-update request once the trajectory ran; this
// bench drives the trajectory itself.
struct BenchBot final : Bot {
    BenchBot(const BotInitConfig &init, const BotConfig &config) : Bot(init, config) {}
    void TrajectoryComputed() { m_trajectoryFullUpdateRequested = false; }
};

// One traveller on both sides: path, bot and trajectory are ours, while startPoly, polys and
// corridor are Detour's, with start and dest in common. The unique_ptr makes it movable but not
// copyable.
struct Walker {
    Ptr<Path> path;
    Ptr<BenchBot> bot;
    Ptr<Trajectory> trajectory;
    Vec3f start, dest;
    dtPolyRef startPoly = 0;
    // The whole path as first found. The corridor works on its own copy, which shrinks as the
    // agent advances, so Restart can fill it again from here.
    std::vector<dtPolyRef> polys;
    std::unique_ptr<dtPathCorridor> corridor;
};

struct Scene {
    navtest::BlobImage image;
    World *world = nullptr;
    Database *database = nullptr;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    dtQueryFilter filter;
    Ptr<TraverseLogicPathFollower<DefaultTraverseLogic>> follower;
    std::vector<Walker> walkers;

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
        // With a small node pool findPath could run out on the longer routes and return a partial
        // path, which DetourPath rejects.
        if (dtStatusFailed(detourQuery->init(detourMesh, 65535))) std::abort();
        // One follower serves all the bots; each Update is told which bot it works on.
        follower.Adopt(new TraverseLogicPathFollower<DefaultTraverseLogic>());

        const float cell = 32 * navbench::PixelSize;
        std::mt19937 random(7);
        // Starts lie in cells 2 to 57, but an offset of up to 8 can put a destination at -6 or 65,
        // off the mesh. Such a draw is dropped below and the loop draws again until 256 walkers
        // are accepted.
        std::uniform_int_distribution<int> at(2, CellCount - 3), offset(-8, 8);
        Ptr<AStarQuery<>> query;
        query.Adopt(new AStarQuery<>());
        query->BindToDatabase(database);
        while (walkers.size() < BotCount) {
            const int x = at(random), y = at(random);
            Walker w;
            // The start sits at 0.3 of its cell and the destination at 0.6, so the two differ even
            // when both offsets are 0.
            w.start = Vec3f{(float(x) + 0.3f) * cell, (float(y) + 0.3f) * cell, 0.0f};
            w.dest = Vec3f{(float(x + offset(random)) + 0.6f) * cell,
                           (float(y + offset(random)) + 0.6f) * cell, 0.0f};
            query->Initialize(w.start, w.dest);
            query->PerformQueryBlocking();
            // Both sides must have a path, or the walker would load only one of them. The test
            // comes before the bot is made, so a rejected draw leaves nothing in the database.
            if (query->GetResult() != AStarQueryResult_PathFound || !DetourPath(w)) continue;
            w.path = query->GetPath();
            BotInitConfig init;
            init.m_database = database;
            init.m_position = w.start;
            BotConfig botConfig;
            botConfig.m_maxDesiredLinearSpeed = Speed;
            w.bot.Adopt(new BenchBot(init, botConfig));
            w.bot->AddToDatabase();
            w.trajectory.Adopt(new Trajectory(w.bot.Get()));
            Ptr<ShortcutTrajectory> shortcut;
            shortcut.Adopt(new TraverseLogicShortcutTrajectory<DefaultTraverseLogic>(w.trajectory.Get()));
            w.trajectory->SetShortcutTrajectory(shortcut.Get());
            // The trajectory was built on the bot, and now the bot is given the trajectory, so the
            // two are linked both ways.
            w.bot->m_trajectory = w.trajectory.Get();
            // The first lap is set up by the same code as later ones. It needs the path, the bot
            // and the corridor to be in place.
            Restart(w);
            walkers.push_back(std::move(w));
        }
    }

    // Swaps y and z, as Detour's vertical axis is y: (1, 2, 0) becomes (1, 0, 2).
    static void DetourPos(const Vec3f &p, float *out) {
        out[0] = p.x;
        out[1] = p.z;
        out[2] = p.y;
    }

    // Finds the walker's path on Detour's side and prepares its corridor. False means an end
    // without a polygon or a path that stops short; the caller then drops the walker.
    bool DetourPath(Walker &w) {
        float s[3], d[3], nearest[3];
        // A small box around the point: an end off the mesh finds no polygon in it and its
        // reference stays 0.
        const float extents[3] = {0.1f, 0.5f, 0.1f};
        DetourPos(w.start, s);
        DetourPos(w.dest, d);
        dtPolyRef destPoly = 0;
        detourQuery->findNearestPoly(s, extents, &filter, &w.startPoly, nearest);
        detourQuery->findNearestPoly(d, extents, &filter, &destPoly, nearest);
        if (!w.startPoly || !destPoly) return false;
        w.polys.resize(4096);
        int count = 0;
        detourQuery->findPath(w.startPoly, destPoly, s, d, &filter, w.polys.data(), &count,
                              int(w.polys.size()));
        // findPath also succeeds with a partial path that ends at the polygon nearest the goal, so
        // the last polygon has to be compared. A path cut off at 4096 polygons fails here too.
        if (count == 0 || w.polys[count - 1] != destPoly) return false;
        w.polys.resize(size_t(count));
        w.corridor = std::make_unique<dtPathCorridor>();
        w.corridor->init(4096);
        return true;
    }

    // Puts both sides of the walker back at the start. An arrival on one side therefore sends the
    // other back as well, and in CheckResults, where the two frames alternate, the bots' recorded
    // positions depend on Detour's arrivals too.
    void Restart(Walker &w) {
        Bot &bot = *w.bot;
        // Both positions are set, so the jump back does not look like one long step.
        bot.m_position = bot.m_previousPosition = w.start;
        bot.m_positionChanged = true;
        bot.m_livePath.SetPath(w.path.Get());
        // Old progress is cleared, placed on the path's first node and marked for recomputing, so
        // the next follower update does not start from the last lap's end.
        bot.m_progressOnPath.Clear();
        bot.m_progressOnPath.GetPositionOnPath().InitOnPathNode(w.path.Get(), 0);
        bot.m_progressOnPathStatus = ProgressOnPathStatus_ToBeRecomputed;
        bot.RequestPathValidityCheck();
        float s[3], d[3];
        DetourPos(w.start, s);
        DetourPos(w.dest, d);
        // reset cuts the corridor down to the start polygon and sets the agent's position;
        // setCorridor then copies in the target and the full path. The other way round, reset
        // would discard the path.
        w.corridor->reset(w.startPoly, s);
        w.corridor->setCorridor(d, w.polys.data(), int(w.polys.size()));
    }
};

Scene &GetScene() {
    static Scene scene;
    return scene;
}

// One frame of every bot: moved by last frame's velocity, path follower update, trajectory. The
// count of bots that walk; the bots that start again are added to restarted.
u32 OursFrame(Scene &scene, u32 frame, u64 &restarted) {
    u32 moving = 0;
    for (Walker &w : scene.walkers) {
        BenchBot &bot = *w.bot;
        // A reference to the live velocity: the move below has to read it before ComputeTrajectory
        // writes the new one.
        const Vec3f &v = bot.GetOutputVelocity();
        bot.m_previousPosition = bot.m_position;
        bot.m_position = Vec3f{bot.m_position.x + v.x * TimeStep, bot.m_position.y + v.y * TimeStep, 0.0f};
        bot.m_positionChanged = true;
        // From here the steps build on one another: the moved position, the follower's progress
        // along the path, then the trajectory, whose velocity moves the bot in the next frame.
        bot.UpdateSpatialization();
        scene.follower->Update(&bot, TimeStep);
        w.trajectory->ComputeTrajectory(TimeStep, frame);
        bot.TrajectoryComputed();
        moving += bot.GetOutputVelocity().x != 0.0f || bot.GetOutputVelocity().y != 0.0f;
        if (bot.m_progressOnPathStatus == ProgressOnPathStatus_AtEndOfLivePath || bot.m_trajectoryStopFlag) {
            // Restart does not touch this flag, so it is cleared here; left set, it could end the
            // new lap at once.
            bot.m_trajectoryStopFlag = false;
            scene.Restart(w);
            ++restarted;
        }
    }
    return moving;
}

void Ours(benchmark::State &state) {
    Scene &scene = GetScene();
    // Frame numbers begin again at 1 on each call, while the bots carry on from where the last
    // call left them.
    u32 frame = 1;
    double moving = 0;
    u64 restarted = 0;
    for (auto _ : state)
        moving += OursFrame(scene, frame++, restarted);
    // The share of bots that walk, as a check that the frames do the work of following.
    state.counters["moving"] = moving / double(state.iterations() * scene.walkers.size());
}

// One frame of every Detour agent along its corridor; the count of agents that start again.
u32 DetourFrame(Scene &scene) {
    float corners[3 * 3];
    unsigned char flags[3];
    dtPolyRef cornerPolys[3];
    u32 restarted = 0;
    for (Walker &w : scene.walkers) {
        dtPathCorridor &c = *w.corridor;
        const int n = c.findCorners(corners, flags, cornerPolys, 3, scene.detourQuery, &scene.filter);
        // Arrived when no corner is left, or when the next corner is the path's end and within 0.2
        // on the ground plane. n is tested first because the arrays are not filled when it is 0.
        if (n == 0 || (flags[0] & DT_STRAIGHTPATH_END && dtVdist2D(c.getPos(), corners) < 0.2f)) {
            scene.Restart(w);
            ++restarted;
            continue;
        }
        // Looks for a straight shortcut to the farthest corner found, at index 6 for three
        // corners, while the step below steers for the first.
        c.optimizePathVisibility(&corners[3 * (n - 1)], 30.0f, scene.detourQuery, &scene.filter);
        float dir[3];
        dtVsub(dir, corners, c.getPos());
        dir[1] = 0.0f;
        const float length = dtMathSqrtf(dtVdot(dir, dir));
        // Stops at the corner instead of passing it: 0.1 away gives a step of 0.1, and 2 away
        // gives 0.167, a scale of about 0.083.
        const float step = length < Speed * TimeStep ? length : Speed * TimeStep;
        float next[3];
        // On a corner exactly, the length is 0 and the scale is set to 0 to avoid dividing by it.
        dtVmad(next, c.getPos(), dir, length > 0.0f ? step / length : 0.0f);
        c.movePosition(next, scene.detourQuery, &scene.filter);
    }
    return restarted;
}

void Detour(benchmark::State &state) {
    Scene &scene = GetScene();
    for (auto _ : state)
        DetourFrame(scene);
}

// 600 frames from the start: every bot's position and velocity after each frame, and how many bots
// walk and arrive on both sides (each walker then starts again, for the timed frames).
bool CheckResults(bool record) {
    Scene &scene = GetScene();
    navdigest::Digest d;
    u64 moving = 0, detourArrivals = 0, arrivals = 0;
    // 600 frames of 1/30 are 20 seconds, up to 100 units of walking at full speed.
    for (u32 frame = 1; frame <= 600; ++frame) {
        moving += OursFrame(scene, frame, arrivals);
        // Taken before DetourFrame, whose restarts would already have moved some bots back to the
        // start.
        for (const Walker &w : scene.walkers)
            d.Add(w.bot->m_position), d.Add(w.bot->GetOutputVelocity());
        detourArrivals += DetourFrame(scene);
    }
    for (Walker &w : scene.walkers)
        scene.Restart(w);
    std::printf("path following: %.3f of the bots walk; %llu arrivals, Detour's %llu\n",
                double(moving) / (600.0 * scene.walkers.size()), (unsigned long long)arrivals,
                (unsigned long long)detourArrivals);
    // Same stands first, so the comparison is made even when recording. Recording excuses a
    // changed digest but not a run in which one side has no arrivals.
    return (navdigest::Same("path following 600 frames", d.h, 0x056054137e188c54ull /* before tuning */) ||
            record) &&
           arrivals > 0 && detourArrivals > 0;
}

BENCHMARK(Ours)->Name("PathFollowing/ours");
BENCHMARK(Detour)->Name("PathFollowing/detour");

} // namespace

int main(int argc, char **argv) {
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
