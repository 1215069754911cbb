/*
 * Moves a flock of boids one time step at a time and supplies random start states for them. A step
 * has two passes: the first reads the positions and velocities and writes each new velocity to the
 * scratch third of the block, the second limits those velocities, moves the positions and stores
 * the result. Keeping the passes apart lets every boid steer by the same moment, whatever its
 * index. The start functions share one generator and differ only in whose state they advance.
 */
#include "engine/physics/swarm.h"

#include "foundation/utility/assert.h"
#include "foundation/utility/random.h"

#include <cmath>
#include <xmmintrin.h>

namespace tarrowen {

namespace {

// Advances the state modulo 2^32 and scales it by 2^-32. From state 0 the first draw is 1013904223
// / 2^32, about 0.236.
float draw(u32 &s) {
    s = s * 1664525u + 1013904223u;
    return float(s) * 2.3283064e-10f;
}

void boid_start(u32 &state, Vector3 &position, Vector3 &direction) {
    float d[6];
    // All six draws come first and are read back to front: z takes d[0] and x takes d[2]. Another
    // order would give other starts for the same state.
    for (float &v : d)
        v = draw(state);
    position = {2 * d[2] - 1, 2 * d[1] - 1, 2 * d[0]};
    const Vector3 v = {2 * d[5] - 1, 2 * d[4] - 1, 2 * d[3] - 1};
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector too short to normalise gives a zero direction instead of a division by nearly zero.
    direction = l < 0.0001f ? Vector3{0, 0, 0} : Vector3{v.x / l, v.y / l, v.z / l};
}

// The four-wide dot product, in every lane.
inline __m128 dot4(__m128 a, __m128 b) {
    // Products (1, 2, 3, 4) become (3, 3, 7, 7) after the first swap and add, then 10 in every
    // lane.
    __m128 m = _mm_mul_ps(a, b);
    m = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
}

} // namespace

void Swarm::init_boid(Vector3 &position, Vector3 &velocity) {
    boid_start(global_random(), position, velocity);
}

void swarm::random_start(Vector3 &position, Vector3 &direction) {
    // Made once (the language guards it); later draws are not locked.
    static u32 state = 0;
    boid_start(state, position, direction);
}

void simulate(Swarm &swarm, float dt, const SwarmParameters &k) {
    const u32 n = swarm.count;
    if (n == 0) return;
    // The __m128 pointers below load and store with aligned instructions, which fault on an
    // unaligned address.
    TW_ASSERT((reinterpret_cast<uintptr_t>(swarm.block) & 15) == 0,
              "A swarm's block must be 16-byte aligned");
    const __m128 *p = reinterpret_cast<const __m128 *>(swarm.positions());
    const __m128 *v = reinterpret_cast<const __m128 *>(swarm.velocities());
    __m128 *next = reinterpret_cast<__m128 *>(swarm.next_velocities());
    const __m128 goal = _mm_setr_ps(k.goal.x, k.goal.y, k.goal.z, 0);
    const __m128 neighbour2 = _mm_set1_ps(k.neighbour_radius * k.neighbour_radius);
    const __m128 separation2 = _mm_set1_ps(k.separation_radius * k.separation_radius);
    const __m128 one = _mm_set1_ps(1), zero = _mm_setzero_ps();
    // The pull to the goal scales with the cohesion weight, so a cohesion weight of 0 turns off
    // both.
    const __m128 cohesion = _mm_set1_ps(k.cohesion_weight), pull = _mm_set1_ps(k.cohesion_weight * 1.2f);
    const __m128 alignment = _mm_set1_ps(k.alignment_weight),
                 separation_weight = _mm_set1_ps(k.separation_weight);
    for (u32 i = 0; i < n; ++i) {
        const __m128 pi = p[i];
        __m128 sum_v = zero, sum_p = zero, separation = zero, count = zero;
        for (u32 j = 0; j < n; ++j) {
            if (j == i) continue;
            const __m128 d = _mm_sub_ps(pi, p[j]);
            // Squared distances against squared radii: the same comparison as the distances'.
            const __m128 d2 = dot4(d, d);
            // The comparison gives a mask of all ones or all zeros per lane, so the ands below add
            // either the whole value or zero without a branch.
            const __m128 near = _mm_cmple_ps(d2, neighbour2);
            sum_v = _mm_add_ps(sum_v, _mm_and_ps(near, v[j]));
            sum_p = _mm_add_ps(sum_p, _mm_and_ps(near, p[j]));
            count = _mm_add_ps(count, _mm_and_ps(near, one));
            // Only neighbours can separate, so a separation radius beyond the neighbour radius
            // adds nothing. The push is the plain offset away from j, not normalised.
            separation =
                _mm_add_ps(separation, _mm_and_ps(_mm_and_ps(near, _mm_cmplt_ps(d2, separation2)), d));
        }
        // Without neighbours there is no mean to steer to: no cohesion and no alignment.
        const bool any = _mm_cvtss_f32(count) > 0;
        __m128 u = v[i];
        if (any) u = _mm_add_ps(u, _mm_mul_ps(_mm_sub_ps(_mm_div_ps(sum_p, count), pi), cohesion));
        u = _mm_add_ps(u, _mm_mul_ps(_mm_sub_ps(goal, pi), pull));
        if (any) u = _mm_add_ps(u, _mm_mul_ps(_mm_div_ps(sum_v, count), alignment));
        next[i] = _mm_add_ps(u, _mm_mul_ps(separation, separation_weight));
    }
    __m128 *pw = reinterpret_cast<__m128 *>(swarm.positions());
    __m128 *vw = reinterpret_cast<__m128 *>(swarm.velocities());
    const __m128 limit = _mm_set1_ps(k.maximum_speed), step = _mm_set1_ps(dt);
    for (u32 i = 0; i < n; ++i) {
        __m128 u = next[i];
        // The tiny addend keeps the length above zero for the division below. A speed of 10 under
        // a limit of 4 is scaled by 0.4.
        const float len = std::sqrt(_mm_cvtss_f32(dot4(u, u))) + 1.1754944e-38f;
        if (len > k.maximum_speed) u = _mm_mul_ps(_mm_div_ps(u, _mm_set1_ps(len)), limit);
        // The position moves by the new, limited velocity, not the one the step began with.
        pw[i] = _mm_add_ps(pw[i], _mm_mul_ps(u, step));
        vw[i] = u;
    }
}

} // namespace tarrowen
