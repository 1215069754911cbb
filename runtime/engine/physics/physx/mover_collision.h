#pragma once

#include "foundation/collection/array.h"
#include "pxl/pxl.h"

// The geometry side of the character mover: a cache of the collision geometry around a mover,
// packed as a stream of records, and the sweeps and penetration tests over it.
namespace tarrowen {

// Geometry records: kinds, and the length of each in 32-bit words.
enum MoverRecordKind : u32 {
    MOVER_OBSTACLE_BOX = 0,
    MOVER_OBSTACLE_CAPSULE = 1,
    MOVER_TRIANGLES = 2,
    MOVER_BOX = 3,
    MOVER_SPHERE = 4,
    MOVER_CAPSULE = 5,
    MOVER_NO_GEOMETRY = 6,
};
inline constexpr u32 MOVER_RECORD_WORDS[6] = {22, 14, 8, 16, 10, 14};

// The bounds of nothing: minimum +FLT_MAX, maximum -FLT_MAX.
physx::PxBounds3 empty_bounds();

// The header every record starts with: its coordinates are relative to offset (the centre of the
// bounds it was gathered for); reference is the shape pointer or the obstacle index.
struct MoverGeometry {
    u32 kind;
    float offset[3];
    u32 reference[2];
};
static_assert(sizeof(MoverGeometry) == 24);

// Nearby geometry of a mover: the static part first, the dynamic part (and other movers) after it.
struct MoverGeometryCache {
    explicit MoverGeometryCache(Allocator &a) : bounds(empty_bounds()), triangles(a), records(a) {}
    physx::PxBounds3 bounds; // empty: minimum +FLT_MAX, maximum -FLT_MAX
    Array<physx::PxTriangle> triangles;
    Array<u32> records;
    u32 static_record_words = 0;
    u32 static_triangles = 0;
};

// The mover's shape and its up direction.
struct MoverParams {
    physx::PxVec3 up;
    float slope_limit;
    float contact_offset;
    float radius;
    float height; // of the cylinder
};

// What the scene queries of a mover operation filter by.
struct MoverQueryFilters {
    const physx::PxFilterData *data; // null: zero words
    void *callback;                  // always none
    u16 flags;                       // physx::PxQueryFlag
};

// Capsules of other movers: segment start, segment end, radius.
struct MoverObstacleCapsule {
    float start[3];
    float end[3];
    float radius;
};
struct MoverObstacles {
    const MoverObstacleCapsule *capsules;
    u32 capsule_count;
};

// The in/out record of a sweep over a cache. On input distance is the longest to search.
struct MoverSweepContact {
    physx::PxVec3 position; // world
    physx::PxVec3 normal;
    float distance;
    const MoverGeometry *touched; // into the cache's stream; null for none
};

struct MoverPenetration {
    physx::PxVec3 direction; // moves the capsule out
    float depth;
    const MoverGeometry *touched;
};

namespace mover_collision {

physx::PxBounds3 swept_capsule_bounds(const MoverParams &params, const physx::PxVec3 &centre,
                                      const physx::PxVec3 &displacement);
physx::PxQuat rotation_between(const physx::PxVec3 &from, const physx::PxVec3 &to);
// The mover's capsule (radius, half cylinder) posed at the centre minus the offset.
physx::PxCapsuleGeometry capsule_of(const MoverParams &params);

bool update_cache_for_sweep(MoverGeometryCache &cache, const MoverParams &params, const physx::PxVec3 &centre,
                            const physx::PxVec3 &displacement, bool full, physx::PxScene &scene,
                            const MoverQueryFilters &filters, const MoverObstacles &obstacles);
bool update_cache_for_overlap(MoverGeometryCache &cache, const MoverParams &params,
                              const physx::PxVec3 &centre, bool full, physx::PxScene &scene,
                              const MoverQueryFilters &filters, const MoverObstacles &obstacles);
bool refresh_cache(MoverGeometryCache &cache, const physx::PxBounds3 &bounds,
                   const physx::PxBounds3 &enlarged, bool full, physx::PxScene &scene,
                   const MoverQueryFilters &filters, const MoverObstacles &obstacles);
// Appends the records of the scene's shapes overlapping the bounds; flags are the query flags to use.
void gather_scene_geometry(physx::PxScene &scene, const MoverQueryFilters &filters, u16 flags,
                           const physx::PxBounds3 &bounds, MoverGeometryCache &cache,
                           const physx::PxVec3 &offset);
void gather_obstacles_in_box(MoverGeometryCache &cache, const MoverObstacles &obstacles,
                             const physx::PxBounds3 &bounds);
void reset_cache(MoverGeometryCache &cache);

// The nearest hit of the capsule moving from the centre along the unit direction.
bool sweep_records(const MoverGeometryCache &cache, const MoverParams &params, const physx::PxVec3 &centre,
                   const physx::PxVec3 &direction, MoverSweepContact &contact, u32 &hint);
bool deepest_penetration(const MoverGeometryCache &cache, const MoverParams &params,
                         const physx::PxVec3 &centre, MoverPenetration &result);
// Penetration of a capsule (posed in the triangles' frame) into triangles.
bool capsule_triangles_penetration(const physx::PxCapsuleGeometry &capsule, const physx::PxTransform &pose,
                                   const physx::PxTriangle *triangles, u32 count, physx::PxVec3 &direction,
                                   float &depth);
// From the closest point of segment p to the closest point of segment q.
physx::PxVec3 segment_segment_vector(const physx::PxVec3 &p0, const physx::PxVec3 &p1,
                                     const physx::PxVec3 &q0, const physx::PxVec3 &q1);
// The shortest vector from the segment to the triangle.
physx::PxVec3 segment_triangle_vector(const physx::PxVec3 &p0, const physx::PxVec3 &p1,
                                      const physx::PxTriangle &triangle);

} // namespace mover_collision
} // namespace tarrowen
