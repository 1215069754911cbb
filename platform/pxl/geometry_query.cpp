// Queries on single geometries: rays, overlaps, sweeps and penetration depth, over Bullet's
// single-object tests and GJK/EPA.
#include "pxl/query_internal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace physx {

namespace {

bool is_convex_type(PxGeometryType::Enum t) {
    return t == PxGeometryType::eSPHERE || t == PxGeometryType::eBOX || t == PxGeometryType::eCAPSULE ||
           t == PxGeometryType::eCONVEXMESH;
}

// Records the closest hit and the triangle it was on.
struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    ClosestRay(const btVector3 &from, const btVector3 &to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult &r, bool normalInWorldSpace) override {
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    int triangle = -1;
};

// The height-field triangle under a point of the field's own frame: cells are split along the
// diagonal from (row + 1, column) to (row, column + 1), or the other one when the cell's first
// sample has its tessellation bit; triangle 0 holds the cell's first sample.
PxU32 height_field_face(const PxHeightFieldGeometry &g, const PxVec3 &local) {
    const PxHeightField &f = *g.heightField;
    const PxReal x = local.x / g.rowScale, z = local.z / g.columnScale;
    PxU32 row = x <= 0 ? 0 : PxU32(x), column = z <= 0 ? 0 : PxU32(z);
    if (row + 1 >= f.getNbRows()) row = f.getNbRows() > 1 ? f.getNbRows() - 2 : 0;
    if (column + 1 >= f.getNbColumns()) column = f.getNbColumns() > 1 ? f.getNbColumns() - 2 : 0;
    const PxReal fx = x - PxReal(row), fz = z - PxReal(column);
    const bool flipped = f.getSample(row, column).materialIndex0 & 0x80;
    const bool second = flipped ? fz > fx : fx + fz > 1;
    return 2 * (row * (f.getNbColumns() - 1) + column) + (second ? 1 : 0);
}

} // namespace

PxU16 PxHeightField::getTriangleMaterialIndex(PxU32 face) const {
    if (columns_ < 2 || rows_ < 2) return 0xFFFF;
    const PxU32 cell = face >> 1;
    const PxU32 row = cell / (columns_ - 1), column = cell % (columns_ - 1);
    if (row + 1 >= rows_) return 0xFFFF;
    const PxHeightFieldSample s = getSample(row, column);
    return PxU16((face & 1 ? s.materialIndex1 : s.materialIndex0) & 0x7F);
}

PxlQueryShape::PxlQueryShape(const PxGeometry &g) : geometry(g), shape(nullptr) {
    toCollision.setIdentity();
    if (pxl_valid_geometry(g)) shape = pxl_make_collision_shape(geometry, toCollision);
}

PxlQueryShape::~PxlQueryShape() {
    if (shape) pxl_destroy_collision_shape(shape);
}

bool pxl_valid_geometry(const PxGeometry &g) {
    switch (g.getType()) {
    case PxGeometryType::eSPHERE:
        return static_cast<const PxSphereGeometry &>(g).isValid();
    case PxGeometryType::eBOX:
        return static_cast<const PxBoxGeometry &>(g).isValid();
    case PxGeometryType::eCAPSULE:
        return static_cast<const PxCapsuleGeometry &>(g).isValid();
    case PxGeometryType::ePLANE:
        return true;
    case PxGeometryType::eCONVEXMESH:
        return static_cast<const PxConvexMeshGeometry &>(g).isValid();
    case PxGeometryType::eTRIANGLEMESH:
        return static_cast<const PxTriangleMeshGeometry &>(g).isValid();
    case PxGeometryType::eHEIGHTFIELD:
        return static_cast<const PxHeightFieldGeometry &>(g).isValid();
    default:
        return false;
    }
}

PxlRay::PxlRay(const PxVec3 &o, const PxVec3 &d, PxReal m)
    : origin(o), dir(d), maxDist(m), from(to_bt(o)), to(to_bt(o + d * m)) {
    fromT.setIdentity(), toT.setIdentity();
    fromT.setOrigin(from), toT.setOrigin(to);
}

bool pxl_raycast_shape(const PxlRay &ray, btCollisionObject &object, const btCollisionShape *shape,
                       const btTransform &world, PxGeometryType::Enum type,
                       const PxHeightFieldGeometry *heightField, PxRaycastHit &hit, PxReal limit) {
    ClosestRay result(ray.from, ray.to);
    if (limit >= 0 && ray.maxDist > 0) result.m_closestHitFraction = limit / ray.maxDist;
    btCollisionWorld::rayTestSingle(ray.fromT, ray.toT, &object, shape, world, result);
    if (!result.hasHit()) return false;
    hit.distance = result.m_closestHitFraction * ray.maxDist;
    hit.position = to_px(result.m_hitPointWorld);
    btVector3 n = result.m_hitNormalWorld;
    if (n.length2() > 0) n.normalize();
    if (n.dot(to_bt(ray.dir)) > 0) n = -n;
    hit.normal = to_px(n);
    hit.flags = PxHitFlags(PxU16(PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE));
    hit.faceIndex = 0xFFFFFFFF;
    if (type == PxGeometryType::eTRIANGLEMESH && result.triangle >= 0) {
        hit.faceIndex = PxU32(result.triangle);
        hit.flags |= PxHitFlag::eFACE_INDEX;
    } else if (type == PxGeometryType::eHEIGHTFIELD && heightField) {
        // The field's frame starts at sample (0, 0); the collision frame is centred.
        const PxHeightFieldGeometry &g = *heightField;
        const PxHeightField &f = *g.heightField;
        const btVector3 local = world.inverse() * result.m_hitPointWorld;
        const PxVec3 offset((f.getNbRows() - 1) * 0.5f * g.rowScale,
                            (PxReal(f.minHeight()) + f.maxHeight()) * 0.5f * g.heightScale,
                            (f.getNbColumns() - 1) * 0.5f * g.columnScale);
        hit.faceIndex = height_field_face(g, to_px(local) + offset);
        hit.flags |= PxHitFlag::eFACE_INDEX;
    }
    return true;
}

namespace {

// GJK on the shapes' cores, then their margins: overlap when the rounded shapes meet.
bool convex_meet(const btConvexShape *a, const btTransform &ta, const btConvexShape *b,
                 const btTransform &tb) {
    btGjkEpaSolver2::sResults r;
    if (!btGjkEpaSolver2::Distance(a, ta, b, tb, tb.getOrigin() - ta.getOrigin(), r)) return true;
    return r.distance - a->getMargin() - b->getMargin() <= 0;
}

// Tests the convex shape against every triangle of a concave shape near it.
struct TriangleOverlap : btTriangleCallback {
    TriangleOverlap(const btConvexShape *convex, const btTransform &inTarget)
        : convex(convex), inTarget(inTarget) {}
    void processTriangle(btVector3 *v, int, int) override {
        if (found) return;
        btTriangleShape triangle(v[0], v[1], v[2]);
        triangle.setMargin(0);
        btTransform identity;
        identity.setIdentity();
        found = convex_meet(convex, inTarget, &triangle, identity);
    }
    const btConvexShape *convex;
    btTransform inTarget;
    bool found = false;
};

} // namespace

bool pxl_overlap_shapes(const btCollisionShape *a, const btTransform &ta, const btCollisionShape *b,
                        const btTransform &tb) {
    if (!a->isConvex()) return false;
    const btConvexShape *ca = static_cast<const btConvexShape *>(a);
    if (b->isConvex()) return convex_meet(ca, ta, static_cast<const btConvexShape *>(b), tb);
    const btTransform inTarget = tb.inverse() * ta;
    if (b->getShapeType() == STATIC_PLANE_PROXYTYPE) {
        // Solid on the side the normal points away from.
        const btStaticPlaneShape *plane = static_cast<const btStaticPlaneShape *>(b);
        const btVector3 n = plane->getPlaneNormal();
        const btVector3 deepest =
            inTarget * ca->localGetSupportingVertex(inTarget.getBasis().transpose() * -n);
        return n.dot(deepest) - plane->getPlaneConstant() <= 0;
    }
    if (!b->isConcave()) return false;
    btVector3 lo, hi;
    a->getAabb(inTarget, lo, hi);
    TriangleOverlap overlap(ca, inTarget);
    static_cast<const btConcaveShape *>(b)->processAllTriangles(&overlap, lo, hi);
    return overlap.found;
}

bool pxl_sweep_shape(const btConvexShape *cast, const btTransform &from, const PxVec3 &dir, PxReal dist,
                     const btCollisionShape *target, const btTransform &world, PxHitFlags flags,
                     PxSweepHit &hit) {
    if (pxl_overlap_shapes(cast, from, target, world)) {
        if (flags & PxHitFlag::eASSUME_NO_INITIAL_OVERLAP) return false;
        hit.distance = 0;
        hit.flags = PxHitFlags(PxU16(PxHitFlag::eDISTANCE));
        hit.position = PxVec3();
        hit.normal = -dir;
        hit.faceIndex = 0xFFFFFFFF;
        return true;
    }
    btTransform to = from;
    to.setOrigin(from.getOrigin() + to_bt(dir * dist));
    btCollisionObject object;
    object.setWorldTransform(world);
    object.setCollisionShape(const_cast<btCollisionShape *>(target));
    btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
    btCollisionWorld::objectQuerySingle(cast, from, to, &object, target, world, result, 0);
    if (!result.hasHit()) return false;
    hit.distance = result.m_closestHitFraction * dist;
    hit.position = to_px(result.m_hitPointWorld);
    btVector3 n = result.m_hitNormalWorld;
    if (n.length2() > 0) n.normalize();
    if (n.dot(to_bt(dir)) > 0) n = -n;
    hit.normal = to_px(n);
    hit.flags = PxHitFlags(PxU16(PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE));
    hit.faceIndex = 0xFFFFFFFF;
    return true;
}

// --- PxGeometryQuery ----------------------------------------------------------------------------

namespace {} // namespace

PxU32 PxGeometryQuery::raycast(const PxVec3 &origin, const PxVec3 &unitDir, const PxGeometry &geometry,
                               const PxTransform &pose, PxReal maxDist, PxHitFlags, PxU32 maxHits,
                               PxRaycastHit *rayHits) {
    if (!origin.isFinite() || !unitDir.isFinite() || !std::isfinite(maxDist) || maxDist < 0 ||
        !pxl_finite(pose)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::raycast(): invalid ray or pose.");
        return 0;
    }
    if (maxHits == 0) return 0;
    PxlQueryShape shape(geometry);
    if (!shape.shape) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::raycast(): invalid geometry.");
        return 0;
    }
    PxRaycastHit hit;
    const btTransform world = shape.at(pose);
    btCollisionObject object;
    object.setWorldTransform(world);
    object.setCollisionShape(shape.shape);
    const PxGeometryType::Enum type = geometry.getType();
    const PxHeightFieldGeometry *field = type == PxGeometryType::eHEIGHTFIELD
                                             ? &static_cast<const PxHeightFieldGeometry &>(geometry)
                                             : nullptr;
    if (!pxl_raycast_shape(PxlRay(origin, unitDir, maxDist), object, shape.shape, world, type, field, hit))
        return 0;
    rayHits[0] = hit;
    return 1;
}

bool PxGeometryQuery::overlap(const PxGeometry &geometry0, const PxTransform &pose0,
                              const PxGeometry &geometry1, const PxTransform &pose1) {
    if (!pxl_finite(pose0) || !pxl_finite(pose1)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::overlap(): invalid pose.");
        return false;
    }
    PxlQueryShape a(geometry0), b(geometry1);
    if (!a.shape || !b.shape) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::overlap(): invalid geometry.");
        return false;
    }
    // The convex side asks.
    if (a.shape->isConvex() || !b.shape->isConvex())
        return pxl_overlap_shapes(a.shape, a.at(pose0), b.shape, b.at(pose1));
    return pxl_overlap_shapes(b.shape, b.at(pose1), a.shape, a.at(pose0));
}

bool PxGeometryQuery::sweep(const PxVec3 &unitDir, PxReal maxDist, const PxGeometry &geometry0,
                            const PxTransform &pose0, const PxGeometry &geometry1, const PxTransform &pose1,
                            PxSweepHit &sweepHit, PxHitFlags hitFlags, PxReal) {
    if (!unitDir.isFinite() || !std::isfinite(maxDist) || !pxl_finite(pose0) || !pxl_finite(pose1) ||
        maxDist < 0 || (maxDist == 0 && (hitFlags & PxHitFlag::eASSUME_NO_INITIAL_OVERLAP))) {
        pxl_error(
            PxErrorCode::eINVALID_PARAMETER,
            "PxGeometryQuery::sweep(): sweep distance must be >=0 or >0 with eASSUME_NO_INITIAL_OVERLAP.");
        return false;
    }
    if (!is_convex_type(geometry0.getType())) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::sweep(): only convex geometries sweep.");
        return false;
    }
    PxlQueryShape a(geometry0), b(geometry1);
    if (!a.shape || !b.shape) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxGeometryQuery::sweep(): invalid geometry.");
        return false;
    }
    return pxl_sweep_shape(static_cast<btConvexShape *>(a.shape), a.at(pose0), unitDir, maxDist, b.shape,
                           b.at(pose1), hitFlags, sweepHit);
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry &geometry, const PxTransform &pose,
                                          PxReal inflation) {
    PxlQueryShape shape(geometry);
    if (!shape.shape || !pxl_finite(pose)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxGeometryQuery::getWorldBounds(): invalid geometry or pose.");
        return PxBounds3();
    }
    btVector3 lo, hi;
    shape.shape->getAabb(shape.at(pose), lo, hi);
    const btVector3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f * inflation;
    return PxBounds3(to_px(centre - half), to_px(centre + half));
}

} // namespace physx
