#pragma once

#include "foundation/utility/math_types.h"

// The questions particle effects ask of a world's physics.
namespace tarrowen {

class PhysicsWorld;
struct ParticleHeightfield;
struct ParticleRayHit;

// A ray from the start along the particle's velocity over 5 x speed + 2 (straight down when the
// particle is nearly still); on a hit the surface normal and its plane offset, otherwise hit 0.
ParticleRayHit particle_raycast(PhysicsWorld &physics, const Vector3 &start, const Vector3 &velocity);

// One ray straight down over 30 units from height z at every sample of the height field; the hit
// heights, -10000 where nothing was hit.
void particle_heightfield_fill(ParticleHeightfield &field, PhysicsWorld &physics, float z);

} // namespace tarrowen
