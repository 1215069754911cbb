#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// A flock agent's copy of one neighbour as of the last neighbour update.
struct FlockNeighbour {
    u32 agent;
    Vector3 position;
    Vector3 velocity;
    float radius;
};

// One agent of a flock, in the flock's field order; its index is its place in the flock's array.
struct FlockAgent {
    enum Mode : u32 { HOLD = 0, GO_TO = 1, FOLLOW = 2, FOLLOW_PATH = 4, REMOVED = 5 };

    float radius;
    float speed; // the most the agent goes
    Vector3 previous_position;
    Vector3 position;
    Vector3 velocity;
    Vector3 desired_velocity;
    Vector3 heading; // unit direction of motion
    Vector3 up;      // smoothed surface normal
    u32 mode;
    u32 target[3]; // a point, an agent index, or a path index and the next point's index
    FlockNeighbour neighbours[6];
    u32 polygon; // on the navigation mesh
};

} // namespace tarrowen
