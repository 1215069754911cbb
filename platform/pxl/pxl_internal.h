#pragma once

// Shared inside the layer: allocation and error reporting through the foundation, Bullet conversions.
#include "pxl/pxl_joint.h"
#include "pxl/pxl_joint_types.h"

#include <btBulletDynamicsCommon.h>

#include <new>
#include <utility>

namespace physx {

PxFoundation *pxl_foundation();
void *pxl_alloc(size_t size);
void pxl_free(void *ptr);
// Reports through the foundation's error callback (dropped when there is none).
void pxl_error(PxErrorCode::Enum code, const char *format, ...) __attribute__((format(printf, 2, 3)));

template <typename T, typename... A> T *pxl_new(A &&...args) {
    void *p = pxl_alloc(sizeof(T));
    return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}
template <typename T> void pxl_delete(T *p) {
    if (!p) return;
    p->~T();
    pxl_free(p);
}
// A joint of type T between a valid actor pair, joined to them; null on a bad pair.
template <typename T>
T *pxl_create_joint(const char *call, PxRigidActor *a0, const PxTransform &f0, PxRigidActor *a1,
                    const PxTransform &f1) {
    if (!PxJoint::validActors(call, a0, a1)) return nullptr;
    T *joint = pxl_new<T>(a0, f0, a1, f1);
    if (joint) joint->join();
    return joint;
}
template <typename T> T *pxl_alloc_array(size_t n) {
    return static_cast<T *>(pxl_alloc(n ? n * sizeof(T) : 1));
}

inline btVector3 to_bt(const PxVec3 &v) {
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion to_bt(const PxQuat &q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform to_bt(const PxTransform &t) {
    return btTransform(to_bt(t.q), to_bt(t.p));
}
inline PxVec3 to_px(const btVector3 &v) {
    return PxVec3(v.x(), v.y(), v.z());
}
inline PxQuat to_px(const btQuaternion &q) {
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline PxTransform to_px(const btTransform &t) {
    return PxTransform(to_px(t.getOrigin()), to_px(t.getRotation()));
}

// Makes the Bullet collision shape of one geometry (null for invalid geometry) and how the shape
// frame maps onto it (height fields are centred by Bullet).
btCollisionShape *pxl_make_collision_shape(const PxGeometryHolder &geometry, btTransform &shapeToCollision);
void pxl_destroy_collision_shape(btCollisionShape *shape);

// Volume and centroid (in the shape frame) for the mass helpers; false for shapes without volume.
bool pxl_shape_volume(const PxGeometryHolder &geometry, PxReal &volume, PxVec3 &inertiaPerMass);

// The process-wide lock around Bullet steps and world edits.
void pxl_lock_world();
void pxl_unlock_world();
struct PxlWorldLock {
    PxlWorldLock() { pxl_lock_world(); }
    ~PxlWorldLock() { pxl_unlock_world(); }
};

// Scene-side notifications from actors, shapes and joints.
void pxl_scene_actor_changed(PxScene *scene, PxRigidActor &actor); // collision object replaced
void pxl_scene_filter_changed(PxScene *scene);
btDiscreteDynamicsWorld *pxl_scene_world(PxScene *scene);
PxReal pxl_scene_last_step(PxScene *scene);
bool pxl_scene_ccd(PxScene *scene);

struct PxlMeshAccess {
    static PxTriangleMesh *newTriangleMesh() { return pxl_new<PxTriangleMesh>(); }
    static PxConvexMesh *newConvexMesh() { return pxl_new<PxConvexMesh>(); }
    static PxHeightField *newHeightField() { return pxl_new<PxHeightField>(); }
    // Field access for the cooking readers.
    static PxU32 &nbVertices(PxTriangleMesh &m) { return m.nbVertices_; }
    static PxU32 &nbTriangles(PxTriangleMesh &m) { return m.nbTriangles_; }
    static PxVec3 *&vertices(PxTriangleMesh &m) { return m.vertices_; }
    static void *&indices(PxTriangleMesh &m) { return m.indices_; }
    static PxU16 *&materials(PxTriangleMesh &m) { return m.materials_; }
    static PxTriangleMeshFlags &flags(PxTriangleMesh &m) { return m.flags_; }
    static btTriangleIndexVertexArray *&array(PxTriangleMesh &m) { return m.array_; }
    static btBvhTriangleMeshShape *&shape(PxTriangleMesh &m) { return m.shape_; }
    static PxU32 &nbVertices(PxConvexMesh &m) { return m.nbVertices_; }
    static PxU32 &nbPolygons(PxConvexMesh &m) { return m.nbPolygons_; }
    static PxU32 &nbIndices(PxConvexMesh &m) { return m.nbIndices_; }
    static PxVec3 *&vertices(PxConvexMesh &m) { return m.vertices_; }
    static PxHullPolygon *&polygons(PxConvexMesh &m) { return m.polygons_; }
    static PxU8 *&indices(PxConvexMesh &m) { return m.indices_; }
    static PxU32 &rows(PxHeightField &h) { return h.rows_; }
    static PxU32 &columns(PxHeightField &h) { return h.columns_; }
    static PxReal &thickness(PxHeightField &h) { return h.thickness_; }
    static PxHeightFieldSample *&samples(PxHeightField &h) { return h.samples_; }
    static PxI16 *&transposed(PxHeightField &h) { return h.transposed_; }
    static PxI16 &minHeight(PxHeightField &h) { return h.minHeight_; }
    static PxI16 &maxHeight(PxHeightField &h) { return h.maxHeight_; }
};

// Cooked mesh format (README.md).
constexpr PxU32 kTriangleMeshMagic = 0x544C5850; // "PXLT"
constexpr PxU32 kConvexMeshMagic = 0x434C5850;   // "PXLC"
constexpr PxU32 kCookedVersion = 1;
constexpr PxU32 kTriangleFlag16Bit = 1;
constexpr PxU32 kTriangleFlagMaterials = 2;
constexpr PxU32 kMaxCookedCount = 1u << 24;
constexpr PxU32 kMaxHullVertices = 255;

} // namespace physx
