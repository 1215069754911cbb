// Shapes: geometry storage, the Bullet collision shape of each geometry, and shape flags and filters.
#include "pxl/pxl_internal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <atomic>
#include <cstring>

namespace physx {
namespace {

// The counter is atomic, so shapes created on different threads still get distinct ids. The first
// id handed out is 1.
std::atomic<PxU32> g_next_shape_id{1};

// Each geometry judges its own numbers through isValid. A plane has no parameters here and passes,
// and an unknown type is refused. createShape relies on that refusal, because
// pxl_make_collision_shape returns null for such a type and createShape uses the result at once.
bool geometry_valid(const PxGeometryHolder &g) {
    switch (g.getType()) {
    case PxGeometryType::eSPHERE:
        return g.sphere().isValid();
    case PxGeometryType::eBOX:
        return g.box().isValid();
    case PxGeometryType::eCAPSULE:
        return g.capsule().isValid();
    case PxGeometryType::ePLANE:
        return true;
    case PxGeometryType::eCONVEXMESH:
        return g.convexMesh().isValid();
    case PxGeometryType::eTRIANGLEMESH:
        return g.triangleMesh().isValid();
    case PxGeometryType::eHEIGHTFIELD:
        return g.heightField().isValid();
    default:
        return false;
    }
}

} // namespace

// The type tag picks the union member to write, so the casts hold only while getType names the
// real class of the argument. An unknown type is stored as a default sphere, which leaves the
// union with a defined value.
void PxGeometryHolder::storeAny(const PxGeometry &g) {
    switch (g.getType()) {
    case PxGeometryType::eSPHERE:
        u_.sphere = static_cast<const PxSphereGeometry &>(g);
        break;
    case PxGeometryType::eBOX:
        u_.box = static_cast<const PxBoxGeometry &>(g);
        break;
    case PxGeometryType::eCAPSULE:
        u_.capsule = static_cast<const PxCapsuleGeometry &>(g);
        break;
    case PxGeometryType::ePLANE:
        u_.plane = static_cast<const PxPlaneGeometry &>(g);
        break;
    case PxGeometryType::eCONVEXMESH:
        u_.convex = static_cast<const PxConvexMeshGeometry &>(g);
        break;
    case PxGeometryType::eTRIANGLEMESH:
        u_.mesh = static_cast<const PxTriangleMeshGeometry &>(g);
        break;
    case PxGeometryType::eHEIGHTFIELD:
        u_.heightField = static_cast<const PxHeightFieldGeometry &>(g);
        break;
    default:
        u_.sphere = PxSphereGeometry();
        break;
    }
}

// The caller owns the returned shape and hands it to pxl_destroy_collision_shape. shapeToCollision
// is overwritten on every path: it stays the identity except for a height field, whose Bullet
// origin differs from ours. A mesh geometry must hold a mesh, as its pointer is followed here.
btCollisionShape *pxl_make_collision_shape(const PxGeometryHolder &g, btTransform &shapeToCollision) {
    shapeToCollision.setIdentity();
    switch (g.getType()) {
    case PxGeometryType::eSPHERE:
        return new btSphereShape(g.sphere().radius);
    case PxGeometryType::eBOX:
        return new btBoxShape(to_bt(g.box().halfExtents));
    case PxGeometryType::eCAPSULE:
        // Bullet takes the full distance between the two cap centres, hence the doubling. A half
        // height of 1 with radius 0.5 passes 2 and gives a capsule 3 long, lying along x.
        return new btCapsuleShapeX(g.capsule().radius, 2 * g.capsule().halfHeight);
    case PxGeometryType::ePLANE:
        // The plane passes through the shape's origin with its normal along +x, so its position
        // and tilt have to come from the poses applied around it.
        return new btStaticPlaneShape(btVector3(1, 0, 0), 0);
    case PxGeometryType::eCONVEXMESH: {
        const PxConvexMeshGeometry &c = g.convexMesh();
        auto *hull = new btConvexHullShape();
        // Scale baked into the points: a negative component mirrors the hull.
        for (PxU32 i = 0; i < c.convexMesh->getNbVertices(); ++i) {
            // Each vertex is turned into the axes of the scale, stretched there and turned back.
            // Without rotation, a scale of (2, 1, 1) takes (1, 1, 1) to (2, 1, 1).
            PxVec3 v = c.scale.rotation.rotate(
                c.scale.rotation.rotateInv(c.convexMesh->getVertices()[i]).multiply(c.scale.scale));
            // Passing false puts off the bounds update, which would otherwise run again for each
            // point. The single recalcLocalAabb after the loop makes up for it and must stay.
            hull->addPoint(to_bt(v), false);
        }
        hull->recalcLocalAabb();
        // Bullet gives convex shapes a default margin that pads them outwards; at zero the hull
        // keeps the size of its points.
        hull->setMargin(0.0f);
        return hull;
    }
    case PxGeometryType::eTRIANGLEMESH: {
        const PxTriangleMeshGeometry &m = g.triangleMesh();
        // Only a thin scaled wrapper is made. It points at the tree shape owned by the mesh, so
        // several scales can share one tree and the mesh has to outlive the wrapper.
        return new btScaledBvhTriangleMeshShape(m.triangleMesh->bulletShape(), to_bt(m.scale.scale));
    }
    case PxGeometryType::eHEIGHTFIELD: {
        const PxHeightFieldGeometry &h = g.heightField();
        const PxHeightField &f = *h.heightField;
        // Rows run along x, columns along z, and the 1 selects y as the up axis. Bullet keeps the
        // pointer to the heights and does not copy them, so the field must live as long as this
        // shape.
        auto *shape =
            new btHeightfieldTerrainShape(int(f.getNbRows()), int(f.getNbColumns()), f.collisionHeights(),
                                          1.0f, f.minHeight(), f.maxHeight(), 1, false);
        // The scale follows the same axes: row, height, column for x, y, z. As an example for the
        // offset set next, 3 rows at a row scale of 2 shift x by (3 - 1) * 0.5 * 2 = 2, and
        // heights from 0 to 10 at a height scale of 0.1 shift y by 0.5.
        shape->setLocalScaling(btVector3(h.rowScale, h.heightScale, h.columnScale));
        // Bullet puts the field's centre at the shape origin; ours starts at sample (0, 0).
        shapeToCollision.setOrigin(btVector3((f.getNbRows() - 1) * 0.5f * h.rowScale,
                                             (PxReal(f.minHeight()) + f.maxHeight()) * 0.5f * h.heightScale,
                                             (f.getNbColumns() - 1) * 0.5f * h.columnScale));
        return shape;
    }
    default:
        return nullptr;
    }
}

// The virtual destructor of the Bullet base class picks the right type. The mesh tree or height
// samples that the shape points at are not freed with it; they belong to the mesh object.
void pxl_destroy_collision_shape(btCollisionShape *shape) {
    delete shape;
}

// Gives the volume and the diagonal inertia for a mass of 1, about the shape's own centre and
// axes. Planes, triangle meshes, height fields and empty hulls return false and leave both outputs
// as they were, so the caller has to test the result.
bool pxl_shape_volume(const PxGeometryHolder &g, PxReal &volume, PxVec3 &inertiaPerMass) {
    const PxReal pi = 3.14159265358979f;
    switch (g.getType()) {
    case PxGeometryType::eSPHERE: {
        PxReal r = g.sphere().radius;
        volume = 4.0f / 3.0f * pi * r * r * r;
        // A solid sphere has 2/5 of r squared on each axis: radius 2 gives 1.6.
        inertiaPerMass = PxVec3(0.4f * r * r);
        return true;
    }
    case PxGeometryType::eBOX: {
        // The formulas want full edge lengths. Half extents of 1 give edges of 2, a volume of 8
        // and (4 + 4) / 12 = 0.667 on each axis.
        PxVec3 e = g.box().halfExtents * 2.0f;
        volume = e.x * e.y * e.z;
        inertiaPerMass =
            PxVec3(e.y * e.y + e.z * e.z, e.x * e.x + e.z * e.z, e.x * e.x + e.y * e.y) * (1.0f / 12.0f);
        return true;
    }
    case PxGeometryType::eCAPSULE: {
        // A cylinder along x plus two half spheres, inertia as the cylinder of the full length.
        PxReal r = g.capsule().radius, h = g.capsule().halfHeight;
        // The two caps add up to one whole sphere. With r = 1 and h = 1 the volume is about 10.47,
        // l is 4, and the inertia is 0.5 along x and 19 / 12 = 1.58 across it.
        volume = pi * r * r * (2 * h) + 4.0f / 3.0f * pi * r * r * r;
        PxReal l = 2 * (h + r);
        inertiaPerMass = PxVec3(0.5f * r * r, (3 * r * r + l * l) / 12.0f, (3 * r * r + l * l) / 12.0f);
        return true;
    }
    case PxGeometryType::eCONVEXMESH: {
        // The bounding box of the scaled hull stands in for its volume.
        const PxConvexMeshGeometry &c = g.convexMesh();
        if (c.convexMesh->getNbVertices() == 0) return false;
        // The bounds start inverted near the float limits, so the first vertex replaces both
        // corners.
        PxVec3 lo(3.4e38f), hi(-3.4e38f);
        for (PxU32 i = 0; i < c.convexMesh->getNbVertices(); ++i) {
            PxVec3 v = c.convexMesh->getVertices()[i].multiply(c.scale.scale);
            lo = PxVec3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = PxVec3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        // The corners were taken after scaling, so a mirroring scale still yields positive
        // extents. Only the size of the box is kept, not its centre, and the recursion ends in the
        // box case.
        PxBoxGeometry box((hi - lo) * 0.5f);
        return pxl_shape_volume(PxGeometryHolder(box), volume, inertiaPerMass);
    }
    default:
        return false;
    }
}

PxShape *PxPhysics::createShape(const PxGeometry &geometry, const PxMaterial &material, bool isExclusive,
                                PxShapeFlags flags) {
    // The cast is needed because holding a material changes its reference count. Passing the
    // address of a local is fine, since the other overload copies the pointers out before it
    // returns.
    PxMaterial *m = const_cast<PxMaterial *>(&material);
    return createShape(geometry, &m, 1, isExclusive, flags);
}

PxShape *PxPhysics::createShape(const PxGeometry &geometry, PxMaterial *const *materials, PxU16 count,
                                bool isExclusive, PxShapeFlags flags) {
    // All checks come before the allocation and before any reference is taken, so a refused call
    // has nothing to undo.
    PxGeometryHolder holder(geometry);
    if (!geometry_valid(holder)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "createShape: invalid geometry");
        return nullptr;
    }
    // The upper bound protects the fixed materials_ array that the loop below fills.
    if (count == 0 || count > PxShape::kMaxMaterials || !materials) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "createShape: between 1 and 8 materials are needed");
        return nullptr;
    }
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) && (flags & PxShapeFlag::eSIMULATION_SHAPE)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "createShape: a trigger shape cannot be a simulation shape");
        return nullptr;
    }
    PxShape *shape = pxl_new<PxShape>();
    if (!shape) return nullptr;
    shape->geometry_ = holder;
    shape->flags_ = flags;
    shape->exclusive_ = isExclusive;
    shape->id_ = g_next_shape_id++;
    for (PxU16 i = 0; i < count; ++i) {
        shape->materials_[i] = materials[i];
        // One reference per slot: a material listed twice is acquired twice, and release() gives
        // back one for each slot in the same way.
        materials[i]->acquireReference();
    }
    shape->nbMaterials_ = count;
    // The shape holds its mesh for its whole life, because the Bullet shape for a triangle mesh or
    // height field reads the mesh's data in place.
    switch (holder.getType()) {
    case PxGeometryType::eCONVEXMESH:
        holder.convexMesh().convexMesh->acquireReference();
        break;
    case PxGeometryType::eTRIANGLEMESH:
        holder.triangleMesh().triangleMesh->acquireReference();
        break;
    case PxGeometryType::eHEIGHTFIELD:
        holder.heightField().heightField->acquireReference();
        break;
    default:
        break;
    }
    btTransform t;
    shape->shape_ = pxl_make_collision_shape(holder, t);
    // The user pointer leads from a Bullet shape back to the PxShape that owns it. setGeometry has
    // to set it again on each replacement.
    shape->shape_->setUserPointer(shape);
    t.getOpenGLMatrix(shape->childTransform_);
    return shape;
}

// Only the call that drops the last reference tears the shape down. The Bullet shape goes first,
// while the mesh data it points into is still held; materials and mesh are given back after that.
void PxShape::release() {
    if (--refs_ > 0) return;
    pxl_destroy_collision_shape(shape_);
    for (PxU16 i = 0; i < nbMaterials_; ++i)
        materials_[i]->release();
    switch (geometry_.getType()) {
    case PxGeometryType::eCONVEXMESH:
        geometry_.convexMesh().convexMesh->release();
        break;
    case PxGeometryType::eTRIANGLEMESH:
        geometry_.triangleMesh().triangleMesh->release();
        break;
    case PxGeometryType::eHEIGHTFIELD:
        geometry_.heightField().heightField->release();
        break;
    default:
        break;
    }
    // The destructor is called by hand because the storage goes back through pxl_free rather than
    // delete.
    this->~PxShape();
    pxl_free(this);
}

// Each generated getter copies the geometry out only when the stored type matches; otherwise it
// returns false and leaves g untouched.
#define PXL_GEOMETRY_GETTER(Name, Type, Enum, accessor)                                                      \
    bool PxShape::Name(Type &g) const {                                                                      \
        if (geometry_.getType() != PxGeometryType::Enum) return false;                                       \
        g = geometry_.accessor();                                                                            \
        return true;                                                                                         \
    }
PXL_GEOMETRY_GETTER(getSphereGeometry, PxSphereGeometry, eSPHERE, sphere)
PXL_GEOMETRY_GETTER(getBoxGeometry, PxBoxGeometry, eBOX, box)
PXL_GEOMETRY_GETTER(getCapsuleGeometry, PxCapsuleGeometry, eCAPSULE, capsule)
PXL_GEOMETRY_GETTER(getPlaneGeometry, PxPlaneGeometry, ePLANE, plane)
PXL_GEOMETRY_GETTER(getConvexMeshGeometry, PxConvexMeshGeometry, eCONVEXMESH, convexMesh)
PXL_GEOMETRY_GETTER(getTriangleMeshGeometry, PxTriangleMeshGeometry, eTRIANGLEMESH, triangleMesh)
PXL_GEOMETRY_GETTER(getHeightFieldGeometry, PxHeightFieldGeometry, eHEIGHTFIELD, heightField)
#undef PXL_GEOMETRY_GETTER

void PxShape::setLocalPose(const PxTransform &pose) {
    localPose_ = pose;
    // The actor's collision shape has to be rebuilt to pick up the new pose. A shape without an
    // actor only stores it.
    if (actor_) actor_->rebuildCollisionShape();
}

namespace {

// The mesh a geometry holds takes or gives one reference.
void mesh_reference(const PxGeometryHolder &g, bool acquire) {
    switch (g.getType()) {
    case PxGeometryType::eCONVEXMESH:
        acquire ? g.convexMesh().convexMesh->acquireReference() : g.convexMesh().convexMesh->release();
        break;
    case PxGeometryType::eTRIANGLEMESH:
        acquire ? g.triangleMesh().triangleMesh->acquireReference()
                : g.triangleMesh().triangleMesh->release();
        break;
    case PxGeometryType::eHEIGHTFIELD:
        acquire ? g.heightField().heightField->acquireReference() : g.heightField().heightField->release();
        break;
    default:
        break;
    }
}

} // namespace

void PxShape::setGeometry(const PxGeometry &geometry) {
    const PxGeometryHolder holder(geometry);
    if (holder.getType() != geometry_.getType()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: the geometry type cannot change.");
        return;
    }
    btTransform t;
    // The new Bullet shape is made before anything is changed, so a failure leaves the old
    // geometry fully in place.
    btCollisionShape *made = pxl_make_collision_shape(holder, t);
    if (!made) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: invalid geometry.");
        return;
    }
    // Acquire comes before release because both geometries may hold the same mesh. With a count of
    // 1 it goes to 2 and back to 1; the other order would reach 0 and destroy the mesh in between.
    mesh_reference(holder, true);
    mesh_reference(geometry_, false);
    btCollisionShape *old = shape_;
    geometry_ = holder;
    shape_ = made;
    shape_->setUserPointer(this);
    t.getOpenGLMatrix(childTransform_);
    if (actor_) actor_->rebuildCollisionShape();
    // The old Bullet shape is deleted last, since the actor's collision shape may refer to it
    // until the rebuild is done.
    pxl_destroy_collision_shape(old);
}

void PxShape::setSimulationFilterData(const PxFilterData &data) {
    simFilter_ = data;
    // The generation marks the filter change on the shape itself; a shape on an actor also tells
    // the scene.
    ++filterGeneration_;
    if (actor_) pxl_scene_filter_changed(actor_->getScene());
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value) {
    // Going through setFlags applies the same exclusion rule to a single flag. To turn a
    // simulation shape into a trigger, clear eSIMULATION_SHAPE first, or the call is refused and
    // the flags stay as they were.
    setFlags(flags_.with(flag, value));
}

void PxShape::setFlags(PxShapeFlags flags) {
    if ((flags & PxShapeFlag::eTRIGGER_SHAPE) && (flags & PxShapeFlag::eSIMULATION_SHAPE)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER,
                  "PxShape::setFlags: a trigger shape cannot be a simulation shape");
        return;
    }
    flags_ = flags;
    ++filterGeneration_;
    if (actor_) {
        actor_->rebuildCollisionShape();
        pxl_scene_filter_changed(actor_->getScene());
    }
}

// Returns how many pointers were written, the smaller of the two counts: 3 materials and a size of
// 2 give 2. No reference is taken for the caller.
PxU32 PxShape::getMaterials(PxMaterial **buffer, PxU32 size) const {
    PxU32 n = 0;
    for (; n < nbMaterials_ && n < size; ++n)
        buffer[n] = materials_[n];
    return n;
}

} // namespace physx
