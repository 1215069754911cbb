#pragma once

// Leaf-shape queries shared by the scene, batch and geometry queries.
#include "pxl/pxl_internal.h"
#include "pxl/pxl_query.h"

namespace physx {

// The Bullet shape of a query geometry, made for one query.
struct PxlQueryShape {
    explicit PxlQueryShape(const PxGeometry &geometry);
    ~PxlQueryShape();
    PxlQueryShape(const PxlQueryShape &) = delete;
    PxlQueryShape &operator=(const PxlQueryShape &) = delete;
    // The collision frame for a pose of the geometry.
    btTransform at(const PxTransform &pose) const { return to_bt(pose) * toCollision; }

    PxGeometryHolder geometry;
    btCollisionShape *shape;
    btTransform toCollision;
};

bool pxl_valid_geometry(const PxGeometry &geometry);

inline bool pxl_finite(const PxTransform &t) {
    return t.p.isFinite() && std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) &&
           std::isfinite(t.q.w);
}

// A ray prepared once for the shapes it is tested against.
struct PxlRay {
    PxlRay(const PxVec3 &origin, const PxVec3 &dir, PxReal maxDist);
    PxVec3 origin, dir;
    PxReal maxDist;
    btVector3 from, to;
    btTransform fromT, toT;
};

// The closest hit of a ray on one shape: distance, position, normal (facing the ray) and the face
// index for meshes and height fields (`heightField` is the shape's geometry when it is one).
// `object` carries the shape at `world` (its own transform may differ). Hits beyond `limit` (when
// not negative) are not looked for.
bool pxl_raycast_shape(const PxlRay &ray, btCollisionObject &object, const btCollisionShape *shape,
                       const btTransform &world, PxGeometryType::Enum type,
                       const PxHeightFieldGeometry *heightField, PxRaycastHit &hit, PxReal limit = -1);
// Whether two shapes overlap; `a` must be convex (or a plane).
bool pxl_overlap_shapes(const btCollisionShape *a, const btTransform &ta, const btCollisionShape *b,
                        const btTransform &tb);
// The first contact of a convex shape moved along dir by up to dist. A start inside the target
// gives distance 0 with only the distance flag, or no hit with eASSUME_NO_INITIAL_OVERLAP.
bool pxl_sweep_shape(const btConvexShape *cast, const btTransform &from, const PxVec3 &dir, PxReal dist,
                     const btCollisionShape *target, const btTransform &world, PxHitFlags flags,
                     PxSweepHit &hit);

} // namespace physx
