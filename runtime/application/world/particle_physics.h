#pragma once

#include "application/particle/particle_world.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/math_types.h"

// The questions particle effects ask of a world's physics.
namespace tarrowen {

class PhysicsWorld;

// The heights a particle effect asks for: R x R samples from the origin in steps of the cell size,
// -10000 where no ray hit.
struct ParticleHeightfield {
    float origin[2];
    float cell;
    u32 resolution;
    float *heights;
};

// A ray from the start along the particle's velocity over 5 x speed + 2 (straight down when the
// particle is nearly still); on a hit the surface normal and its plane offset, otherwise hit 0.
ParticleRayHit raycast_plane(PhysicsWorld &physics, const Vector3 &start, const Vector3 &velocity);

// One ray straight down over 30 units from height z at every sample of the height field; the hit
// heights, -10000 where nothing was hit.
void fill_height_grid(ParticleHeightfield &field, PhysicsWorld &physics, float z);

// Lays a height field of R x R samples (R >= 2) and edge `length` around (x, y) into `record`: the
// 24-byte header, then the heights, every one -10000. The record may sit at any byte offset.
void init_height_grid(u8 *record, float x, float y, float length, u32 resolution);

// A plane found by a particle's ray: hit is 0 for a miss and for a key that was never stored.
struct ParticlePlane {
    u8 hit, pad[3];
    Vector3 normal;
    float offset;
};
static_assert(sizeof(ParticlePlane) == 20);

// The cache key of a point and a direction: the point's 3-unit cell and the direction's class
// (1 up, 2 down, 3 +x, 4 -x, 5 +y, 6 -y, tested in that order, else 0).
u32 particle_plane_key(const Vector3 &point, const Vector3 &direction);
u32 particle_direction_class(const Vector3 &direction);

// Planes of answered rays, so that particles near each other moving the same way share one ray.
// Two generations: when the current one reaches 1000 keys the older one is emptied and becomes
// current, so roughly the last 1000 to 2000 keys are remembered.
class ParticleRaycastCache {
public:
    explicit ParticleRaycastCache(Allocator &allocator);
    ParticleRaycastCache(const ParticleRaycastCache &) = delete;
    ParticleRaycastCache &operator=(const ParticleRaycastCache &) = delete;

    ParticlePlane find_plane(const Vector3 &point, const Vector3 &direction) const;
    void store_plane(const Vector3 &point, const Vector3 &direction, const ParticlePlane &plane);
    // A world's answer to a particle's ray (its u32 hit word counts as set when not 0).
    void insert(const Vector3 &position, const Vector3 &velocity, const ParticleRayHit &answer);

private:
    // Keys are already hashes.
    struct KeyHash {
        static u32 hash(u32 k) { return k; }
        static bool equal(u32 a, u32 b) { return a == b; }
    };
    using Map = HashMap<u32, ParticlePlane, KeyHash>;
    Allocator *allocator;
    Map maps[2];
    u8 current;
};

// A cache made from `allocator`, which also holds its maps; freed with make_delete on it.
ParticleRaycastCache *create_plane_cache(Allocator &allocator);

// The cached plane for a particle at `position` moving along `velocity`.
inline ParticlePlane particle_raycast_lookup(const ParticleRaycastCache &cache, const Vector3 &position,
                                             const Vector3 &velocity) {
    return cache.find_plane(position, velocity);
}

} // namespace tarrowen
