#pragma once

#include "engine/physics/flock_agent.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/job_kernel.h"

namespace navigation {
struct Mesh;
}

namespace tarrowen {

class JobManager;

struct FlockPathPoint {
    Vector3 position;
    float radius;
};

struct FlockPair {
    u32 first, second;
};

// A crowd of simple agents that walk to points, follow agents or paths, push overlapping
// neighbours apart and pick velocities by sampling candidates against their neighbours' motion.
struct Flock {
    // The job split of the avoidance: at most 20 jobs of at least 10 agents.
    static constexpr JobSplit AVOIDANCE_SPLIT = {20, 10, 1};

    explicit Flock(JobManager *job_manager);

    u32 add_agent(const Vector3 &position, float radius, float speed);
    void remove_agent(u32 agent) { agents[agent].mode = FlockAgent::REMOVED; }
    void hold(u32 agent) { agents[agent].mode = FlockAgent::HOLD; }
    void go_to(u32 agent, const Vector3 &point);
    void follow(u32 agent, u32 leader);
    void follow_path(u32 agent, u32 path);
    u32 add_path();
    void add_path_point(u32 path, const Vector3 &position, float radius);
    void set_navigation_mesh(navigation::Mesh *mesh) { navigation_mesh = mesh; }

    // One step; false (and nothing moves) unless dt is above 0: velocities are divided by it.
    bool update(float dt);

    // The pairs of points whose boxes of half size d overlap, the point sorting first on the axis
    // in front.
    static void find_intersecting_pairs(const Vector3 *points, u32 count, float d, u32 axis,
                                        Array<FlockPair> &out);

    u32 seed;
    ChildAllocator allocator; // "flock"
    Array<FlockAgent> agents;
    Array<Array<FlockPathPoint>> paths;
    navigation::Mesh *navigation_mesh;
    JobManager *job_manager;
    JobKernel avoidance_kernel; // "avoid_rvo"

private:
    void set_goals();
    void separate();
    void ground();
};

// The avoidance kernel over `item_count` agents from `streams[0]`, seeded by `user_data`.
void flock_avoid_rvo(JobKernel *job);

} // namespace tarrowen
