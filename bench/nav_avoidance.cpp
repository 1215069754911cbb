// Local avoidance for one bot among 8 and 32 moving circles: our workspace fill and solve beside
// Detour's grid sampling of the same circles, its grid giving the same sample count (5 x 5 = 25).
// The navigation-mesh border tests report the disk free, so only the colliders count.

#include "bench_ratio.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/pathfollower/avoidancesolver.h"

#include <recastnavigation/DetourObstacleAvoidance.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

// Position and velocity on the ground plane, relative to the bot, which stands at the origin in
// both benchmarks.
struct Circle {
    float x, y, vx, vy, radius;
};

// Circles around the bot heading +x at 5 m/s, within 8 m and moving at up to 3 m/s.
std::vector<Circle> MakeCircles(int count) {
    // The fixed seed gives both sides the same circles, and the 8-circle set is the start of the
    // 32-circle one.
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> around(-8.0f, 8.0f), speed(-3.0f, 3.0f);
    std::vector<Circle> circles;
    while (int(circles.size()) < count) {
        // Braces evaluate the draws left to right, which keeps the sequence fixed. The bounds hold
        // per axis.
        const Circle c{around(random), around(random), speed(random), speed(random), 0.4f};
        // Both radii are 0.4, so a centre beyond 1.5 m leaves a gap of at least 0.7 m at the
        // start.
        if (std::hypot(c.x, c.y) > 1.5f) circles.push_back(c);
    }
    return circles;
}

u32 DiskFree(const AvoidanceSolverInputs &, float) {
    return AvoidanceBorder_DiskFree;
}

template <int Count> void Ours(benchmark::State &state) {
    // The benchmark library may call this function several times; the static runs Init once per
    // instantiation.
    static bool initialised = (BaseSystem::Init(BaseSystemConfig()), true);
    (void)initialised;
    const std::vector<Circle> circles = MakeCircles(Count);
    Ptr<AvoidanceSolver> solver;
    solver.Adopt(new AvoidanceSolver(AvoidanceNavMeshTests{nullptr, &DiskFree}));
    AvoidanceWorkspace workspace;
    AvoidanceSolverInputs inputs;
    inputs.m_config.m_sampleCount = 24;
    inputs.m_workspace = &workspace;
    inputs.m_timeStep = 1.0f / 30.0f;
    const Vec2f desired{5, 0};
    for (auto _ : state) {
        // The fill is inside the timed loop, as are reset and addCircle on Detour's side.
        workspace.Setup(AvoidanceCollider{{0, 0}, desired, 0.4f}, 0.0f);
        for (const Circle &c : circles)
            workspace.AddCollider(inputs.m_config,
                                  AvoidanceCollider{{c.x, c.y}, {c.vx, c.vy}, c.radius, true});
        Vec2f velocity, direction;
        bool contact = false;
        solver->Solve(inputs, desired, desired, velocity, direction, contact);
        benchmark::DoNotOptimize(velocity);
    }
}

template <int Count> void Detour(benchmark::State &state) {
    const std::vector<Circle> circles = MakeCircles(Count);
    dtObstacleAvoidanceQuery *query = dtAllocObstacleAvoidanceQuery();
    // Room for 32 circles and no segments; Detour drops circles beyond that, so a larger Count
    // needs a larger capacity.
    query->init(32, 0);
    dtObstacleAvoidanceParams params{};
    // Centres the grid on 0.4 * 5 = 2 m/s along x; the spacing is 2 * 5 * 0.6 / 4 = 1.5, so x runs
    // from -1 to 5.
    params.velBias = 0.4f;
    params.weightDesVel = 2.0f;
    params.weightCurVel = 0.75f;
    params.weightSide = 0.75f;
    params.weightToi = 2.5f;
    params.horizTime = 3.0f;
    params.gridSize = 5;
    const float pos[3] = {0, 0, 0}, vel[3] = {5, 0, 0};
    for (auto _ : state) {
        query->reset();
        for (const Circle &c : circles) {
            // Detour is y-up, so our y goes into z.
            const float p[3] = {c.x, 0, c.y}, v[3] = {c.vx, 0, c.vy};
            query->addCircle(p, c.radius, v, v);
        }
        float out[3];
        // Current and desired velocity are equal, as in the Solve call.
        query->sampleVelocityGrid(pos, 0.4f, 5.0f, vel, vel, out, &params);
        benchmark::DoNotOptimize(out);
    }
    dtFreeObstacleAvoidanceQuery(query);
}

BENCHMARK(Ours<8>)->Name("Avoidance8/ours");
BENCHMARK(Detour<8>)->Name("Avoidance8/detour");
BENCHMARK(Ours<32>)->Name("Avoidance32/ours");
BENCHMARK(Detour<32>)->Name("Avoidance32/detour");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
