#include "application/world/particle_physics.h"

#include "application/application/world_parts_seam.h"
#include "engine/physics/physics_queries.h"
#include "engine/physics/physics_world.h"
#include "foundation/memory/temp_allocator.h"

#include <math.h>

namespace tarrowen {

namespace {

// Particles collide with every group.
const PhysicsQueryFilter EVERYTHING = {PhysicsQueryFilter::BOTH, ~0ull >> 2, ~0ull >> 2};

bool closest_hit(PhysicsWorld &physics, const PhysicsRay &ray, PhysicsHit &hit) {
    TempAllocator scratch;
    RaycastResult result(scratch);
    if (!physics.raycast(ray, EVERYTHING, nullptr, result)) return false;
    hit = result.closest;
    return true;
}

} // namespace

ParticleRayHit particle_raycast(PhysicsWorld &physics, const Vector3 &start, const Vector3 &velocity) {
    const float speed = sqrtf(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    const Vector3 direction = speed > 0.001f
                                  ? Vector3{velocity.x / speed, velocity.y / speed, velocity.z / speed}
                                  : Vector3{0, 0, -1};
    PhysicsHit hit;
    ParticleRayHit answer = {0, {0, 0, 0}, 0.0f};
    if (!closest_hit(physics, {start, direction, 5.0f * speed + 2.0f}, hit)) return answer;
    answer.hit = 1;
    answer.normal = hit.normal;
    answer.plane_offset =
        hit.normal.x * hit.position.x + hit.normal.y * hit.position.y + hit.normal.z * hit.position.z;
    return answer;
}

void particle_heightfield_fill(ParticleHeightfield &field, PhysicsWorld &physics, float z) {
    const u32 r = field.resolution;
    for (u32 j = 0; j < r; ++j)
        for (u32 i = 0; i < r; ++i) {
            const Vector3 start = {field.origin[0] + float(i) * field.cell,
                                   field.origin[1] + float(j) * field.cell, z};
            PhysicsHit hit;
            field.heights[j * r + i] =
                closest_hit(physics, {start, {0, 0, -1}, 30.0f}, hit) ? hit.position.z : -10000.0f;
        }
}

} // namespace tarrowen
