/*
 * Answers particle collision queries with physics raycasts, either as a plane under a moving
 * particle or as a grid of ground heights, and caches planes by place and direction.
 * raycast_plane() computes a plane, insert() stores it under a key made of a 3-unit cell and one
 * of seven direction classes, and find_plane() returns it to later queries with the same key. The
 * cache keeps two generations of entries and drops the older one when the current one fills up. A
 * height grid is laid out by init_height_grid() before fill_height_grid() casts its rays.
 */
#include "application/world/particle_physics.h"

#include "engine/physics/physics_queries.h"
#include "engine/physics/physics_world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/murmur_hash.h"

#include <cstring>
#include <math.h>
#include <new>

namespace tarrowen {

namespace {

// Particles collide with every group.
const PhysicsQueryFilter EVERYTHING = {PhysicsQueryFilter::BOTH, ~0ull >> 2, ~0ull >> 2};

bool closest_hit(PhysicsWorld &physics, const PhysicsRay &ray, PhysicsHit &hit) {
    TempAllocator scratch;
    RaycastResult result(scratch);
    if (!physics.raycast(ray, EVERYTHING, nullptr, result)) return false;
    // Copied out because `result` lives in the scratch allocator, which ends with this function.
    // On a miss `hit` is left unwritten.
    hit = result.closest;
    return true;
}

// A coordinate's 3-unit cell, truncated toward zero; NaN and values out of range share one cell.
i32 cell(float x) {
    // 7 falls in cell 2. Both 2 and -2 fall in cell 0, which therefore spans -3 to 3 and is twice
    // as wide as the others.
    const float q = x * 0.33333334f;
    // The range is tested before the cast, because converting an out-of-range float to an integer
    // is undefined. NaN fails both comparisons.
    return q >= -2147483648.0f && q < 2147483648.0f ? i32(q) : i32(0x80000000u);
}

} // namespace

ParticleRayHit raycast_plane(PhysicsWorld &physics, const Vector3 &start, const Vector3 &velocity) {
    const float speed = sqrtf(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // A nearly resting particle has no usable direction and is probed straight down, which also
    // avoids dividing by zero.
    const Vector3 direction = speed > 0.001f
                                  ? Vector3{velocity.x / speed, velocity.y / speed, velocity.z / speed}
                                  : Vector3{0, 0, -1};
    PhysicsHit hit;
    ParticleRayHit answer = {0, {0, 0, 0}, 0.0f};
    // The ray grows with speed: 2 units at rest, 22 at speed 4.
    if (!closest_hit(physics, {start, direction, 5.0f * speed + 2.0f}, hit)) return answer;
    answer.hit = 1;
    answer.normal = hit.normal;
    // Distance of the plane from the origin along the normal: a hit at z = 3 with normal (0, 0, 1)
    // gives 3. A point lies on the plane when its dot product with the normal equals this.
    answer.plane_offset =
        hit.normal.x * hit.position.x + hit.normal.y * hit.position.y + hit.normal.z * hit.position.z;
    return answer;
}

void fill_height_grid(ParticleHeightfield &field, PhysicsWorld &physics, float z) {
    const u32 r = field.resolution;
    for (u32 j = 0; j < r; ++j)
        for (u32 i = 0; i < r; ++i) {
            const Vector3 start = {field.origin[0] + float(i) * field.cell,
                                   field.origin[1] + float(j) * field.cell, z};
            PhysicsHit hit;
            // Stored row by row: at resolution 4, column 1 of row 2 is entry 9. Where nothing lies
            // within 30 units below `z`, the height is -10000, the same value the grid starts
            // with.
            field.heights[j * r + i] =
                closest_hit(physics, {start, {0, 0, -1}, 30.0f}, hit) ? hit.position.z : -10000.0f;
        }
}

// Writes the header and, right behind it, the heights, so `record` needs
// sizeof(ParticleHeightfield) + 4 * resolution * resolution bytes. The header points into the
// record itself, so a copy made elsewhere would still refer to the old place.
void init_height_grid(u8 *record, float x, float y, float length, u32 resolution) {
    float *heights = reinterpret_cast<float *>(record + sizeof(ParticleHeightfield));
    // Samples sit on both edges, hence resolution - 1: length 10 at resolution 5 gives a spacing
    // of 2.5, starting 5 below x and y. The resolution must be at least 2.
    const ParticleHeightfield header = {
        {x - length * 0.5f, y - length * 0.5f}, length / float(resolution - 1), resolution, heights};
    memcpy(record, &header, sizeof header);
    const float none = -10000.0f;
    for (u64 k = 0, n = u64(resolution) * resolution; k < n; ++k)
        memcpy(record + sizeof header + 4 * k, &none, 4);
}

u32 particle_direction_class(const Vector3 &d) {
    const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that a NaN length also ends up in class 0.
    if (!(length >= 0.0001f)) return 0;
    const Vector3 u = {d.x / length, d.y / length, d.z / length};
    // The axes are tried in the order z, x, y, so (0.6, 0, 0.8) is class 1 although its x also
    // passes 0.5. The largest part of a unit vector is at least about 0.577, so one of the tests
    // succeeds.
    if (u.z > 0.5f) return 1;
    if (u.z < -0.5f) return 2;
    if (u.x > 0.5f) return 3;
    if (u.x < -0.5f) return 4;
    if (u.y > 0.5f) return 5;
    if (u.y < -0.5f) return 6;
    return 0;
}

u32 particle_plane_key(const Vector3 &p, const Vector3 &direction) {
    // The point (7, -2, 0.5) with a downward direction gives {2, 0, 0, 2}.
    const i32 key[4] = {cell(p.x), cell(p.y), cell(p.z), i32(particle_direction_class(direction))};
    return murmur_hash_32(key, sizeof key, 0);
}

ParticleRaycastCache::ParticleRaycastCache(Allocator &a) : allocator(&a), maps{Map(a), Map(a)}, current(1) {}

ParticleRaycastCache *create_plane_cache(Allocator &allocator) {
    return make_new<ParticleRaycastCache>(allocator, allocator);
}

ParticlePlane ParticleRaycastCache::find_plane(const Vector3 &point, const Vector3 &direction) const {
    const u32 key = particle_plane_key(point, direction);
    const Map &now = maps[current], &before = maps[current ^ 1];
    u32 i = now.find(key);
    // Only a hit in the current generation settles the query. A stored miss still lets an entry of
    // the previous generation answer; with no such entry the result has `hit` 0.
    if (i != HASH_MAP_END && now.entries[i].value.hit) return now.entries[i].value;
    i = before.find(key);
    if (i != HASH_MAP_END) return before.entries[i].value;
    return {0, {0, 0, 0}, {0, 0, 0}, 0.0f};
}

void ParticleRaycastCache::store_plane(const Vector3 &point, const Vector3 &direction,
                                       const ParticlePlane &plane) {
    Map &now = maps[current];
    now[particle_plane_key(point, direction)] = plane;
    // On reaching 1000 entries the full map becomes the previous generation and stays readable,
    // while the one before it is emptied and takes the new entries. A plane thus survives one
    // switch and is lost at the second.
    if (now.count < 1000) return;
    current ^= 1;
    Map &old = maps[current];
    old.~Map();
    // Rebuilt in place, since the destructor call above ended the old map's lifetime and `maps`
    // must hold two live maps.
    new (&old) Map(*allocator);
}

void ParticleRaycastCache::insert(const Vector3 &position, const Vector3 &velocity,
                                  const ParticleRayHit &answer) {
    // The raw velocity can serve as the direction, because the key normalizes it; find_plane() has
    // to be given a direction of the same class to find the entry.
    store_plane(position, velocity, {u8(answer.hit != 0), {0, 0, 0}, answer.normal, answer.plane_offset});
}

} // namespace tarrowen
