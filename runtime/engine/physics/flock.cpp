/*
 * Steps a crowd in a fixed order: goals set desired velocities, separation pushes overlapping
 * agents apart and refreshes their neighbour copies, the avoidance kernel picks velocities from
 * both, and then positions are integrated and grounded. The final velocity is measured from the
 * movement that resulted, and the next update starts from it. A removed agent keeps its slot, so
 * the indices held in targets and neighbour entries stay valid.
 */
#include "engine/physics/flock.h"

#include "engine/physics/navigation_mesh.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/job_manager.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/vector3_ops.h"

#include <cmath>

namespace tarrowen {

using namespace vector3;

namespace {

// Shared by every flock: each update shifts the neighbour grid by half a cell.
bool neighbour_grid_parity = false;

float length(const Vector3 &v) {
    return std::sqrt(dot(v, v));
}

Vector3 unit(const Vector3 &v) {
    const float l = length(v);
    // Very short vectors give zero rather than a division by almost nothing, so callers may pass
    // coinciding points.
    return l < 0.0001f ? Vector3{0, 0, 0} : scale(v, 1 / l);
}

float distance_squared(const Vector3 &a, const Vector3 &b) {
    const Vector3 d = subtract(a, b);
    return dot(d, d);
}

// truncate(v) as 32-bit unsigned arithmetic; values beyond the i32 range clamp to its ends.
u32 grid_coordinate(float v) {
    // Written as a negation so that a NaN takes this branch too and never reaches the integer
    // cast.
    if (!(v > -2147483648.0f)) return 0x80000000u;
    if (v >= 2147483520.0f) return 0x7FFFFFFFu;
    return u32(i32(v));
}

} // namespace

Flock::Flock(JobManager *job_manager)
    : seed(0), allocator("flock", memory_globals::default_allocator()), agents(allocator), paths(allocator),
      navigation_mesh(nullptr), job_manager(job_manager) {
    // These parts of the kernel stay fixed; update fills in the agent pointer, count and seed on a
    // copy.
    avoidance_kernel.name = "avoid_rvo";
    avoidance_kernel.function = flock_avoid_rvo;
    avoidance_kernel.stream_count = 1;
    avoidance_kernel.streams[0].stride = sizeof(FlockAgent);
}

u32 Flock::add_agent(const Vector3 &position, float radius, float speed) {
    // Zeroing makes all six neighbour entries name agent 0 at the origin until separate replaces
    // or refreshes them.
    FlockAgent a = {};
    a.radius = radius;
    a.speed = speed;
    a.position = position;
    a.heading = {1, 0, 0};
    a.up = {0, 0, 1};
    a.mode = FlockAgent::HOLD;
    if (navigation_mesh) {
        const i32 p = navigation_mesh->find_polygon(position);
        // A position on no polygon starts from polygon 0, since the field has no value for "none".
        a.polygon = p < 0 ? 0 : u32(p);
    }
    agents.push_back(a);
    return agents.size() - 1;
}

void Flock::go_to(u32 agent, const Vector3 &point) {
    FlockAgent &a = agents[agent];
    a.mode = FlockAgent::GO_TO;
    // The target words hold the point's float bits here, and set_goals copies them back the same
    // way. In the other modes they are indices.
    memcpy(a.target, &point, sizeof point);
}

void Flock::follow(u32 agent, u32 leader) {
    agents[agent].mode = FlockAgent::FOLLOW;
    agents[agent].target[0] = leader;
}

void Flock::follow_path(u32 agent, u32 path) {
    agents[agent].mode = FlockAgent::FOLLOW_PATH;
    agents[agent].target[0] = path;
    agents[agent].target[1] = 0;
}

u32 Flock::add_path() {
    paths.resize(paths.size() + 1);
    return paths.size() - 1;
}

void Flock::add_path_point(u32 path, const Vector3 &position, float radius) {
    paths[path].push_back({position, radius});
}

void Flock::set_goals() {
    for (FlockAgent &a : agents) {
        switch (a.mode) {
        case FlockAgent::HOLD:
            a.desired_velocity = {0, 0, 0};
            break;
        // The mode stays GO_TO on arrival, so an agent pushed off its point walks back. Within one
        // radius the speed falls in proportion: speed 4, radius 0.5 and distance 0.125 give 1.
        case FlockAgent::GO_TO: {
            Vector3 target;
            memcpy(&target, a.target, sizeof target);
            const Vector3 v = subtract(target, a.position);
            const float l = length(v);
            if (l == 0)
                a.desired_velocity = {0, 0, 0};
            else if (l >= a.radius)
                a.desired_velocity = scale(unit(v), a.speed);
            else
                a.desired_velocity = scale(unit(v), a.speed * l / a.radius); // slows within one radius
            break;
        }
        case FlockAgent::FOLLOW: {
            a.desired_velocity = {0, 0, 0};
            // An agent whose leader index is out of range stands still. Otherwise it walks until
            // it is within twice its own radius of the leader.
            if (a.target[0] >= agents.size()) break;
            const Vector3 v = subtract(agents[a.target[0]].position, a.position);
            if (length(v) >= 2 * a.radius) a.desired_velocity = scale(unit(v), a.speed);
            break;
        }
        case FlockAgent::FOLLOW_PATH: {
            a.desired_velocity = {0, 0, 0};
            // An unknown path, or one without a point at this index, leaves the agent standing in
            // FOLLOW_PATH, so points added later set it going.
            if (a.target[0] >= paths.size() || a.target[1] >= paths[a.target[0]].size()) break;
            const Array<FlockPathPoint> &path = paths[a.target[0]];
            const FlockPathPoint &q = path[a.target[1]];
            const Vector3 v = subtract(q.position, a.position);
            a.desired_velocity = scale(unit(v), a.speed);
            // The velocity is already set, so the step that reaches a point still heads for it and
            // the next update turns to the following one. Reaching the last point switches to
            // HOLD, which stops the agent an update later.
            if (length(v) < q.radius) {
                if (a.target[1] + 1 == path.size())
                    a.mode = FlockAgent::HOLD;
                else
                    ++a.target[1];
            }
            break;
        }
        default:
            break;
        }
    }
}

void Flock::separate() {
    neighbour_grid_parity = !neighbour_grid_parity;
    // Cells are 10 units wide, and agents parted by a border in one update can meet in the next.
    // At x = 9.9 and 10.1 they fall in cells 0 and 1 unshifted, but both in cell 1 with the shift.
    const float shift = neighbour_grid_parity ? 0.5f : 0.0f;
    TempAllocator scratch;
    Array<Array<u32>> buckets(scratch);
    buckets.resize(50);
    for (u32 i = 0; i < agents.size(); ++i) {
        const FlockAgent &a = agents[i];
        if (a.mode == FlockAgent::REMOVED) continue;
        const u32 gx = grid_coordinate(a.position.x * 0.1f + shift),
                  gy = grid_coordinate(a.position.y * 0.1f + shift);
        // Distant cells may share one of the 50 buckets, which costs extra comparisons but no
        // wrong neighbours, as the distances decide. Cell x 1, y 2 gives 54 ^ 1 = 55, so bucket 5.
        buckets[((gy * 27u) ^ gx) % 50u].push_back(i);
    }
    for (const Array<u32> &bucket : buckets)
        for (u32 ai : bucket) {
            FlockAgent &a = agents[ai];
            // Entry 0 is the one to be replaced, as the pass at the end of this loop moves far
            // neighbours towards the front. A candidate must be nearer than it.
            float limit = distance_squared(a.position, a.neighbours[0].position);
            for (u32 bi : bucket) {
                if (bi == ai) continue;
                FlockAgent &b = agents[bi];
                const float d2 = distance_squared(a.position, b.position);
                if (d2 < limit) {
                    bool known = false;
                    // An agent already kept must not take a second entry, or it would crowd out
                    // another neighbour.
                    for (const FlockNeighbour &n : a.neighbours)
                        known |= n.agent == bi;
                    if (!known) {
                        a.neighbours[0].agent = bi;
                        a.neighbours[0].position = b.position;
                        a.neighbours[0].velocity = b.velocity;
                        // Later candidates must beat the one just stored in the same entry, so an
                        // agent gains at most one new neighbour per update, the nearest it found.
                        limit = d2;
                    }
                }
                const float reach = a.radius + b.radius;
                if (d2 < reach * reach) {
                    const Vector3 n = unit(subtract(b.position, a.position));
                    const float over = (reach - std::sqrt(d2)) * 0.5f;
                    // Half the overlap goes to each agent, at most 0.1 at a time. With a reach of
                    // 1 and a distance of 0.8 both move 0.1. An agent of speed 0 stays put against
                    // one that can walk, which then moves the whole 0.2.
                    const float push = over < 0.1f ? over : 0.1f;
                    if (b.speed != 0 && a.speed == 0) {
                        b.position = add(b.position, scale(n, 2 * push));
                    } else if (b.speed != 0) {
                        b.position = add(b.position, scale(n, push));
                        a.position = subtract(a.position, scale(n, push));
                    } else {
                        a.position = subtract(a.position, scale(n, 2 * push));
                    }
                }
            }
            // The kernel reads other agents through these copies alone, so its jobs don't depend
            // on velocities that other jobs are writing.
            for (FlockNeighbour &n : a.neighbours) {
                const FlockAgent &o = agents[n.agent];
                n.position = o.position;
                n.velocity = o.velocity;
                n.radius = o.radius;
            }
            // One bubble pass: over several updates the farthest comes first.
            for (u32 k = 0; k + 1 < 6; ++k)
                if (distance_squared(a.position, a.neighbours[k].position) <
                    distance_squared(a.position, a.neighbours[k + 1].position)) {
                    const FlockNeighbour t = a.neighbours[k];
                    a.neighbours[k] = a.neighbours[k + 1];
                    a.neighbours[k + 1] = t;
                }
        }
}

void Flock::ground() {
    if (!navigation_mesh || navigation_mesh->header().polygon_count == 0) {
        for (FlockAgent &a : agents)
            a.position.z = 0;
        return;
    }
    for (FlockAgent &a : agents) {
        if (a.mode == FlockAgent::REMOVED) continue;
        Vector3 normal;
        navigation_mesh->update_polygon(a.position, normal, a.polygon);
        // Taking a tenth of the new normal per update turns the up vector gradually across polygon
        // edges; unit restores its length.
        a.up = unit(add(scale(a.up, 0.9f), scale(normal, 0.1f)));
    }
}

bool Flock::update(float dt) {
    if (!(dt > 0)) return false;
    set_goals();
    separate();
    // A new seed per update keeps the kernel from trying the same random offsets each time.
    seed = seed * 1664525u + 1013904223u;
    JobKernel k = avoidance_kernel;
    // Set anew each time because add_agent may have moved the array since the last update.
    k.streams[0].pointer = agents.data();
    k.item_count = agents.size();
    k.user_data = seed;
    // The wait is needed because the loop below reads the velocities the jobs write. Without a job
    // manager the kernel runs here, in one call over the whole flock.
    if (job_manager)
        job_manager->wait(job_manager->run_kernel(k, AVOIDANCE_SPLIT));
    else if (k.item_count)
        k.function(&k);
    for (FlockAgent &a : agents) {
        // Recorded after separate, so its pushes don't count as velocity.
        a.previous_position = a.position;
        a.position = add(a.position, scale(a.velocity, dt));
        a.heading = unit(add(a.heading, scale(a.velocity, dt)));
    }
    ground();
    for (FlockAgent &a : agents) {
        const Vector3 d = subtract(a.position, a.previous_position);
        // Grounding can change the position, so the velocity is taken from the distance covered:
        // 0.1 in a step of 0.05 gives 2.
        a.velocity = {d.x / dt, d.y / dt, d.z / dt};
    }
    return true;
}

} // namespace tarrowen
