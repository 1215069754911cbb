#pragma once

// Shape geometries and the mesh and height-field objects they refer to.
#include "pxl/pxl_foundation.h"

class btCollisionShape;
class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

namespace physx {

struct PxGeometryType {
    enum Enum {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eINVALID = -1
    };
};

struct PxMeshFlag {
    enum Enum { eFLIPNORMALS = 1 << 0, e16_BIT_INDICES = 1 << 1 };
};
using PxTriangleMeshFlags = PxFlags<PxMeshFlag::Enum, PxU16>;

struct PxHullPolygon {
    PxReal mPlane[4];
    PxU16 mNbVerts;
    PxU16 mIndexBase;
};

class PxTriangleMesh : public PxBase {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eTRIANGLE_MESH;
    PxU32 getNbVertices() const { return nbVertices_; }
    const PxVec3 *getVertices() const { return vertices_; }
    PxU32 getNbTriangles() const { return nbTriangles_; }
    const void *getTriangles() const { return indices_; }
    PxTriangleMeshFlags getTriangleMeshFlags() const { return flags_; }
    // 0xFFFF when the mesh has no per-triangle materials.
    PxU16 getTriangleMaterialIndex(PxU32 triangle) const;
    PxU32 getReferenceCount() const { return refs_; }
    void acquireReference() { ++refs_; }
    void release();
    btBvhTriangleMeshShape *bulletShape() const { return shape_; }

    PxTriangleMesh() : PxBase(kConcreteType) {} // made by the physics object only

private:
    friend struct PxlMeshAccess;
    PxU32 nbVertices_ = 0, nbTriangles_ = 0, refs_ = 1;
    PxVec3 *vertices_ = nullptr;
    void *indices_ = nullptr;
    PxU16 *materials_ = nullptr;
    PxTriangleMeshFlags flags_;
    btTriangleIndexVertexArray *array_ = nullptr;
    btBvhTriangleMeshShape *shape_ = nullptr;
};

class PxConvexMesh : public PxBase {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eCONVEX_MESH;
    PxU32 getNbVertices() const { return nbVertices_; }
    const PxVec3 *getVertices() const { return vertices_; }
    const PxU8 *getIndexBuffer() const { return indices_; }
    PxU32 getNbPolygons() const { return nbPolygons_; }
    bool getPolygonData(PxU32 index, PxHullPolygon &data) const;
    PxU32 getReferenceCount() const { return refs_; }
    void acquireReference() { ++refs_; }
    void release();

    PxConvexMesh() : PxBase(kConcreteType) {} // made by the physics object only

private:
    friend struct PxlMeshAccess;
    PxU32 nbVertices_ = 0, nbPolygons_ = 0, nbIndices_ = 0, refs_ = 1;
    PxVec3 *vertices_ = nullptr;
    PxHullPolygon *polygons_ = nullptr;
    PxU8 *indices_ = nullptr;
};

struct PxHeightFieldSample {
    PxI16 height;
    PxU8 materialIndex0; // bit 7: tessellation flag
    PxU8 materialIndex1;
};

struct PxHeightFieldDesc;

class PxHeightField : public PxBase {
public:
    static constexpr PxU32 kConcreteType = PxConcreteType::eHEIGHTFIELD;
    PxU32 getNbRows() const { return rows_; }
    PxU32 getNbColumns() const { return columns_; }
    PxReal getThickness() const { return thickness_; }
    // Sample (row, column), clamped to the field.
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const;
    // The height at fractional sample coordinates, bilinear between the four samples around it.
    PxReal getHeight(PxReal x, PxReal z) const;
    // Material of a triangle: face 2 (row (columns - 1) + column) + k takes material k of the cell's
    // first sample (tessellation bit cleared).
    PxU16 getTriangleMaterialIndex(PxU32 face) const;
    // Writes a description's samples over the field from (startRow, startColumn) on; samples past
    // the field are left out. The height bounds grow to take the new samples in, and with
    // shrinkBounds are taken again from the whole field. False (with an error) for an invalid
    // description.
    bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc &subfield,
                       bool shrinkBounds);
    PxI16 minHeight() const { return minHeight_; }
    PxI16 maxHeight() const { return maxHeight_; }
    // Heights laid out column-major (x fastest along rows) as the collision shape reads them.
    const PxI16 *collisionHeights() const { return transposed_; }
    PxU32 getReferenceCount() const { return refs_; }
    void acquireReference() { ++refs_; }
    void release();

    PxHeightField() : PxBase(kConcreteType) {} // made by the physics object only

private:
    friend struct PxlMeshAccess;
    PxU32 rows_ = 0, columns_ = 0, refs_ = 1;
    PxReal thickness_ = -1.0f;
    PxHeightFieldSample *samples_ = nullptr;
    PxI16 *transposed_ = nullptr;
    PxI16 minHeight_ = 0, maxHeight_ = 0;
};

struct PxMeshScale {
    PxVec3 scale{1, 1, 1};
    PxQuat rotation;
    PxMeshScale() = default;
    explicit PxMeshScale(PxReal s) : scale(s, s, s) {}
    PxMeshScale(const PxVec3 &s, const PxQuat &r) : scale(s), rotation(r) {}
    bool isIdentity() const { return scale == PxVec3(1, 1, 1) && rotation == PxQuat(); }
};

class PxGeometry {
public:
    PxGeometryType::Enum getType() const { return type_; }

protected:
    explicit PxGeometry(PxGeometryType::Enum t) : type_(t) {}
    PxGeometryType::Enum type_;
};

class PxSphereGeometry : public PxGeometry {
public:
    explicit PxSphereGeometry(PxReal r = 0) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return radius > 0 && std::isfinite(radius); }
    PxReal radius;
};

class PxBoxGeometry : public PxGeometry {
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz)
        : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
    explicit PxBoxGeometry(const PxVec3 &h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    bool isValid() const {
        return halfExtents.isFinite() && halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0;
    }
    PxVec3 halfExtents;
};

// A capsule whose axis is the local x axis.
class PxCapsuleGeometry : public PxGeometry {
public:
    PxCapsuleGeometry(PxReal r = 0, PxReal hh = 0)
        : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(hh) {}
    bool isValid() const {
        return radius > 0 && halfHeight >= 0 && std::isfinite(radius) && std::isfinite(halfHeight);
    }
    PxReal radius, halfHeight;
};

// The plane x = 0 of the shape frame; the solid side is negative x.
class PxPlaneGeometry : public PxGeometry {
public:
    PxPlaneGeometry() : PxGeometry(PxGeometryType::ePLANE) {}
    bool isValid() const { return true; }
};

struct PxConvexMeshGeometryFlag {
    enum Enum { eTIGHT_BOUNDS = 1 };
};

class PxConvexMeshGeometry : public PxGeometry {
public:
    PxConvexMeshGeometry(PxConvexMesh *mesh = nullptr, const PxMeshScale &s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh) {}
    bool isValid() const { return convexMesh != nullptr && scale.scale.isFinite(); }
    PxMeshScale scale;
    PxConvexMesh *convexMesh;
};

class PxTriangleMeshGeometry : public PxGeometry {
public:
    PxTriangleMeshGeometry(PxTriangleMesh *mesh = nullptr, const PxMeshScale &s = PxMeshScale())
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), triangleMesh(mesh) {}
    bool isValid() const { return triangleMesh != nullptr && scale.scale.isFinite(); }
    PxMeshScale scale;
    PxTriangleMesh *triangleMesh;
};

// Rows run along x, columns along z, heights along y, from the shape origin.
class PxHeightFieldGeometry : public PxGeometry {
public:
    PxHeightFieldGeometry(PxHeightField *hf = nullptr, PxU8 flags = 0, PxReal hs = 1, PxReal rs = 1,
                          PxReal cs = 1)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(hf), heightScale(hs), rowScale(rs),
          columnScale(cs), heightFieldFlags(flags) {}
    bool isValid() const {
        return heightField != nullptr && heightScale > 0 && rowScale != 0 && columnScale != 0;
    }
    PxHeightField *heightField;
    PxReal heightScale, rowScale, columnScale;
    PxU8 heightFieldFlags;
};

// Any one geometry, as a shape stores it.
class PxGeometryHolder {
public:
    PxGeometryHolder() = default;
    explicit PxGeometryHolder(const PxGeometry &g) { storeAny(g); }
    PxGeometryType::Enum getType() const { return any().getType(); }
    const PxGeometry &any() const { return *reinterpret_cast<const PxGeometry *>(&u_); }
    const PxSphereGeometry &sphere() const { return u_.sphere; }
    const PxBoxGeometry &box() const { return u_.box; }
    const PxCapsuleGeometry &capsule() const { return u_.capsule; }
    const PxPlaneGeometry &plane() const { return u_.plane; }
    const PxConvexMeshGeometry &convexMesh() const { return u_.convex; }
    const PxTriangleMeshGeometry &triangleMesh() const { return u_.mesh; }
    const PxHeightFieldGeometry &heightField() const { return u_.heightField; }
    void storeAny(const PxGeometry &g);

private:
    union U {
        U() : sphere() {}
        PxSphereGeometry sphere;
        PxBoxGeometry box;
        PxCapsuleGeometry capsule;
        PxPlaneGeometry plane;
        PxConvexMeshGeometry convex;
        PxTriangleMeshGeometry mesh;
        PxHeightFieldGeometry heightField;
    } u_;
};

} // namespace physx
