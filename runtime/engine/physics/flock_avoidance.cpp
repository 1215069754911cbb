/*
 * For each agent that isn't removed, the kernel tries twenty velocities, has time_to_collision
 * score them and moves halfway to the winner. It writes nothing but the agent's velocity and sees
 * others through the neighbour copies, so jobs can work on separate stretches of the array.
 */
#include "engine/physics/flock.h"

#include "foundation/utility/vector3_ops.h"

#include <cmath>

// The sampled velocity-obstacle step: candidates around the current velocity, scored by the time
// until they would collide with one of the agent's kept neighbours.
namespace tarrowen {

using namespace vector3;

namespace {

constexpr float NEVER = 3.4028235e38f;

float draw(u32 &state) {
    state = state * 1664525u + 1013904223u;
    // Scales the 32-bit state to the range -1 to 1; a state of 0x80000000 gives 0.
    return float(state) * 2.3283064e-10f * 2.0f - 1.0f;
}

float time_to_collision(const FlockAgent &a, u32 self, const Vector3 &c) {
    float best = NEVER;
    for (const FlockNeighbour &n : a.neighbours) {
        // New agents' entries all name agent 0: agent 0 must not avoid itself.
        if (n.agent == self) continue;
        const Vector3 p = subtract(n.position, a.position), w = subtract(c, n.velocity);
        const float rs = a.radius + n.radius, b = dot(w, p), pp = dot(p, p), ww = dot(w, w);
        float t;
        if (pp < rs * rs) {
            // Already overlapping: moving apart scores the better the faster.
            t = b > 0 || c.x == 0 || c.y == 0 || ww == 0 ? -NEVER : -b / ww;
        } else if (b >= 0 && ww > 0) {
            // Solves for the time when the centres are rs apart; a negative value means the paths
            // miss. A neighbour 5 ahead, closing at 2 with rs = 1, gives b = 10, disc = 100 - 96 =
            // 4 and t = (10 - 2) / 4 = 2.
            const float disc = b * b - (pp - rs * rs) * ww;
            if (disc >= 0) {
                const float root = std::sqrt(disc);
                t = (root > b ? b + root : b - root) / ww;
            } else {
                t = NEVER;
            }
        } else {
            t = NEVER;
        }
        if (t < best) best = t;
    }
    return best;
}

} // namespace

void flock_avoid_rvo(JobKernel *job) {
    FlockAgent *agents = static_cast<FlockAgent *>(job->streams[0].pointer);
    u32 state = u32(job->user_data);
    for (u32 i = 0; i < job->item_count; ++i) {
        FlockAgent &a = agents[i];
        if (a.mode == FlockAgent::REMOVED) continue;
        const Vector3 d = a.desired_velocity, v = a.velocity;
        // The 0.1 lets an agent that wants to stand still sample sidesteps; a desired speed of 5
        // gives 1.1.
        const float r = std::sqrt(dot(d, d)) * 0.2f + 0.1f, dd = dot(d, d);
        float best_score = -NEVER, best_alignment = 0;
        Vector3 best = {0, 0, 0};
        for (u32 s = 0; s < 20; ++s) {
            const float u1 = draw(state), u2 = draw(state), u3 = draw(state);
            Vector3 c = add(v, scale(Vector3{u3, u2, u1}, r));
            const float cl = std::sqrt(dot(c, c));
            if (cl > a.speed) {
                const Vector3 u = cl < 0.0001f ? Vector3{0, 0, 0} : Vector3{c.x / cl, c.y / cl, c.z / cl};
                c = scale(u, a.speed);
            }
            // Stopping is always among the candidates.
            if (s == 0) c = {0, 0, 0};
            // Neighbour entries hold flock indices, so the job's local index needs its first item
            // added.
            const float t = time_to_collision(a, job->first_item + i, c);
            // Dividing by the larger square favours the right length as well as direction: against
            // a desired speed of 2, speeds 1 and 4 along it both score 0.5, and 2 scores 1.
            const float cc = dot(c, c), most = cc > dd ? cc : dd;
            const float alignment = most > 0 ? dot(c, d) / most : 0;
            // With no collision ahead, candidates tie at NEVER and the alignment decides.
            if (t > best_score || (t == best_score && alignment > best_alignment)) {
                best_score = t;
                best_alignment = alignment;
                best = c;
            }
        }
        a.velocity = scale(add(best, v), 0.5f);
    }
}

} // namespace tarrowen
