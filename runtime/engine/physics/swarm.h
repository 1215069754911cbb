#pragma once

#include "foundation/utility/math_types.h"

namespace tarrowen {

struct SwarmParameters {
    float separation_weight;
    float alignment_weight;
    float cohesion_weight;
    float neighbour_radius;
    float separation_radius;
    float maximum_speed;
    Vector3 goal;
};

// Boids steering towards a goal: one 16-byte-aligned block of n positions, n velocities and n
// scratch velocities (each four floats, w included in all arithmetic), then n u32 resting flags.
struct Swarm {
    Vector4 *block;
    u32 count;

    static u64 block_size(u32 n) { return 48ull * n + 4ull * n; }
    Vector4 *positions() const { return block; }
    Vector4 *velocities() const { return block + count; }
    Vector4 *next_velocities() const { return block + 2 * count; }
    u32 *resting() const { return reinterpret_cast<u32 *>(block + 3 * count); }

    // A start position (x, y in [-1, 1), z in [0, 2)) and unit direction from six draws of the
    // process-wide random state.
    static void init_boid(Vector3 &position, Vector3 &velocity);
};

namespace swarm {
// The same start from a sequence of its own, which begins at state 0 in every process.
void random_start(Vector3 &position, Vector3 &direction);
} // namespace swarm

// One step over all pairs: cohesion, alignment and separation among neighbours, a pull to the goal,
// and the speed limit.
void simulate(Swarm &swarm, float dt, const SwarmParameters &parameters);

} // namespace tarrowen
