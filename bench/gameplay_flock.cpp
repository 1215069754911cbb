// The flock's update per step (1000 and 10000 agents, 1 and 4 workers), its avoidance kernel beside
// Detour's grid-sampled obstacle avoidance on the same six neighbour circles, and the swarm's step
// beside a scalar loop of the same arithmetic.
#include "bench_ratio.h"

#include "engine/physics/flock.h"
#include "engine/physics/swarm.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"

#include <cmath>
#include <memory>
#include <recastnavigation/DetourObstacleAvoidance.h>
#include <vector>

using namespace tarrowen;

namespace {

// Linear congruential generator: s wraps modulo 2^32 and the top 24 bits are divided by 2^24.
// Those bits fit a float exactly, so draws lie in [0, 1) and never reach 1. The fixed seed gives
// every new Draws the same sequence, so repeated runs and rival benchmarks get the same scene.
struct Draws {
    u32 s = 99;
    float operator()() {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1 << 24);
    }
};

template <u32 N, u32 WORKERS> void update(benchmark::State &state) {
    memory_globals::init();
    {
        // This inner scope destroys the flock, jobs, pool and threads, in that order, before the
        // shutdown below takes the allocator away.
        Allocator &a = memory_globals::default_allocator();
        ThreadManager threads(a, "main");
        // One worker asks for a pool of 0 threads, four for a pool of 3.
        ThreadPool pool(WORKERS - 1, threads);
        JobManager jobs(pool);
        Flock flock(&jobs);
        Draws next;
        // The area grows with N, leaving 4 square units per agent at either size: a side of about
        // 63 for 1000 agents and 200 for 10000.
        const float side = std::sqrt(float(N)) * 2;
        for (u32 i = 0; i < N; ++i) {
            flock.add_agent({next() * side, next() * side, 0}, 0.4f, 1.5f);
            // Uses i as the agent's id, so it relies on ids following the order of adding, from 0.
            flock.go_to(i, {next() * side, next() * side, 0});
        }
        // The flock is not reset between iterations: each one moves the same agents on by another
        // 1/30 s.
        for (auto _ : state)
            flock.update(1 / 30.0f);
        // The rate divides by the elapsed seconds and the inversion turns it over, giving
        // nanoseconds per agent. For example, 100 updates of 1000 agents in 0.01 s: 1e-4 / 0.01 =
        // 0.01, inverted to 100 ns.
        state.counters["per_agent_ns"] = benchmark::Counter(
            double(state.iterations()) * N * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    memory_globals::shutdown();
}

// Each agent heads east with six neighbours around it, some closing in.
struct Crowd {
    static constexpr u32 N = 1000;
    std::vector<FlockAgent> agents = std::vector<FlockAgent>(N);
    Crowd() {
        Draws next;
        for (u32 i = 0; i < N; ++i) {
            FlockAgent &a = agents[i];
            // Clears whatever the lines below leave unset, so the kernel's input is the same in
            // each run.
            a = {};
            a.radius = 0.4f;
            a.speed = 1.5f;
            a.position = {float(i) * 10, 0, 0};
            a.velocity = {1, 0, 0};
            a.desired_velocity = {1.5f, 0, 0};
            for (u32 k = 0; k < 6; ++k) {
                // Distances run from 0.9 up to 2.9, above the 0.8 sum of two radii, so no
                // neighbour overlaps its agent at the start.
                const float angle = next() * 6.2831853f, d = 0.9f + next() * 2;
                // Positions and velocities are drawn here, not copied from the agents with these
                // ids. Draws inside braces are evaluated left to right, which keeps the sequence
                // fixed.
                a.neighbours[k] = {i + 1 + k,
                                   {a.position.x + std::cos(angle) * d, std::sin(angle) * d, 0},
                                   {(next() - 0.5f) * 2, (next() - 0.5f) * 2, 0},
                                   0.4f};
            }
        }
    }
};

void avoidance_ours(benchmark::State &state) {
    Crowd crowd;
    JobKernel k;
    // The kernel works on the vector's own memory, one FlockAgent per stride, so the crowd must
    // outlive the call and item_count must match its size.
    k.streams[0] = {crowd.agents.data(), sizeof(FlockAgent), 0, 0, 0};
    k.item_count = Crowd::N;
    k.user_data = 7;
    for (auto _ : state) {
        // The kernel writes the velocities: start each round from the same ones.
        for (FlockAgent &a : crowd.agents)
            a.velocity = {1, 0, 0};
        // Called directly on this thread, without a job manager, so the time is that of the kernel
        // plus the velocity reset above.
        flock_avoid_rvo(&k);
        benchmark::DoNotOptimize(crowd.agents[0].velocity);
    }
}

// Detour works in y-up space: our (x, y) are its (x, z).
void avoidance_detour(benchmark::State &state) {
    Crowd crowd;
    dtObstacleAvoidanceQuery *query = dtAllocObstacleAvoidanceQuery();
    // Room for six circles and no segments, matching the six neighbours of an agent.
    query->init(6, 0);
    // The grid size of 5 bounds the sampling to 25 candidate velocities per agent. The last three
    // values belong to Detour's adaptive sampling, which the grid call does not use.
    dtObstacleAvoidanceParams params = {0.4f, 2.0f, 0.75f, 0.75f, 2.5f, 2.5f, 5, 7, 2, 5};
    for (auto _ : state) {
        for (FlockAgent &a : crowd.agents) {
            // Circles pile up in the query and those beyond its capacity are ignored, so without
            // this later agents would be tested against the first agent's neighbours.
            query->reset();
            for (const FlockNeighbour &n : a.neighbours) {
                const float p[3] = {n.position.x, 0, n.position.y}, v[3] = {n.velocity.x, 0, n.velocity.y};
                query->addCircle(p, n.radius, v, v);
            }
            // The current velocity is the constant that the other benchmark resets to. The result
            // goes to a local, so the crowd needs no reset here.
            const float p[3] = {a.position.x, 0, a.position.y}, v[3] = {1, 0, 0},
                        d[3] = {a.desired_velocity.x, 0, a.desired_velocity.y};
            float out[3];
            query->sampleVelocityGrid(p, a.radius, a.speed, v, d, out, &params);
            benchmark::DoNotOptimize(out);
        }
    }
    dtFreeObstacleAvoidanceQuery(query);
}

const SwarmParameters SWARM = {0.3f, 0.0625f, 0.2f, 2.0f, 0.5f, 12.0f, {5, 0, 0}};

// The swarm holds a pointer into storage, so a copied Boids would still point at the original's
// memory.
struct Boids {
    std::vector<Vector4> storage;
    Swarm swarm;
    // Three arrays of n vectors plus n / 4 + 1 more: 833 vectors for n = 256.
    explicit Boids(u32 n) : storage(3 * n + n / 4 + 1) {
        swarm = {storage.data(), n};
        Draws next;
        for (u32 i = 0; i < n; ++i) {
            swarm.positions()[i] = {next() * 6, next() * 6, next() * 2, 1};
            swarm.velocities()[i] = {next() - 0.5f, next() - 0.5f, 0, 1};
        }
    }
};

template <u32 N> void swarm_ours(benchmark::State &state) {
    Boids b(N);
    for (auto _ : state) {
        simulate(b.swarm, 1 / 60.0f, SWARM);
        benchmark::DoNotOptimize(b.storage.data());
    }
}

// The same step one float at a time.
template <u32 N> void swarm_scalar(benchmark::State &state) {
    Boids b(N);
    // The arrays are read as flat floats: component c of boid i is at 4 * i + c.
    float *p = &b.swarm.positions()[0].x, *v = &b.swarm.velocities()[0].x,
          *u = &b.swarm.next_velocities()[0].x;
    const float goal[4] = {SWARM.goal.x, SWARM.goal.y, SWARM.goal.z, 0};
    for (auto _ : state) {
        for (u32 i = 0; i < N; ++i) {
            // All four components go through the arithmetic, w included. It starts at 1 everywhere
            // and so adds nothing to the first distances, but it counts in the speed below.
            float sv[4] = {}, sp[4] = {}, sep[4] = {}, count = 0;
            for (u32 j = 0; j < N; ++j) {
                if (j == i) continue;
                float d[4], d2 = 0;
                for (int c = 0; c < 4; ++c) {
                    // Points from the neighbour to this boid, so adding it up for separation
                    // pushes the two apart.
                    d[c] = p[4 * i + c] - p[4 * j + c];
                    d2 += d[c] * d[c];
                }
                const float dist = std::sqrt(d2);
                if (dist > SWARM.neighbour_radius) continue;
                count += 1;
                for (int c = 0; c < 4; ++c) {
                    sv[c] += v[4 * j + c];
                    sp[c] += p[4 * j + c];
                }
                if (dist < SWARM.separation_radius)
                    for (int c = 0; c < 4; ++c)
                        sep[c] += d[c];
            }
            // Only the next velocities are written in this pass, so every boid sees the others as
            // they were at the start of the step, whatever the loop order.
            for (int c = 0; c < 4; ++c) {
                float x = v[4 * i + c];
                // The count test avoids dividing by zero: a boid without neighbours keeps its
                // velocity and feels just the pull of the goal.
                if (count > 0) x += (sp[c] / count - p[4 * i + c]) * SWARM.cohesion_weight;
                x += (goal[c] - p[4 * i + c]) * SWARM.cohesion_weight * 1.2f;
                if (count > 0) x += sv[c] / count * SWARM.alignment_weight;
                u[4 * i + c] = x + sep[c] * SWARM.separation_weight;
            }
        }
        // Moving waits for a second pass, because the first still reads the old positions and
        // velocities.
        for (u32 i = 0; i < N; ++i) {
            float len = 0;
            for (int c = 0; c < 4; ++c)
                len += u[4 * i + c] * u[4 * i + c];
            // Adds the smallest normal float, which vanishes in any ordinary length but keeps that
            // of a still boid above zero.
            len = std::sqrt(len) + 1.1754944e-38f;
            for (int c = 0; c < 4; ++c) {
                float x = u[4 * i + c];
                // Scales the vector without turning it: at twice the maximum speed, each component
                // is halved.
                if (len > SWARM.maximum_speed) x = x / len * SWARM.maximum_speed;
                p[4 * i + c] += x / 60.0f;
                v[4 * i + c] = x;
            }
        }
        benchmark::DoNotOptimize(b.storage.data());
    }
}

} // namespace

BENCHMARK_TEMPLATE(update, 1000, 1)
    ->Name("update_1000_1_worker")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// Real time matters with several workers: by default the CPU time of the main thread is what
// counts, and that leaves out work done on pool threads.
BENCHMARK_TEMPLATE(update, 1000, 4)
    ->Name("update_1000_4_workers")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(update, 10000, 1)
    ->Name("update_10000_1_worker")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(update, 10000, 4)
    ->Name("update_10000_4_workers")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(avoidance_ours)->Name("avoidance_1000_agents/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(avoidance_detour)->Name("avoidance_1000_agents/detour")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(swarm_ours, 256)->Name("swarm_256/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(swarm_scalar, 256)->Name("swarm_256/scalar")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(swarm_ours, 1024)->Name("swarm_1024/ours")->Unit(benchmark::kMicrosecond);
// The scalar step visits every ordered pair, so four times the boids cost about sixteen times the
// work: 65280 pairs at 256, 1047552 at 1024.
BENCHMARK_TEMPLATE(swarm_scalar, 1024)->Name("swarm_1024/scalar")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
