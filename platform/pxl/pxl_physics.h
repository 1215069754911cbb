#pragma once

// The physics object (creates everything else), cooking, and the mass helpers.
#include "pxl/pxl_scene.h"

namespace physx {

class PxPvd;

struct PxBoundedData {
    PxU32 count = 0;
    PxU32 stride = 0;
    const void *data = nullptr;
};
struct PxTypedStridedData {
    PxU32 stride = 0;
    const PxU16 *data = nullptr;
};

struct PxTriangleMeshDesc {
    PxBoundedData points;    // PxVec3
    PxBoundedData triangles; // three indices each, 16-bit when flags has e16_BIT_INDICES
    PxTriangleMeshFlags flags;
    PxTypedStridedData materialIndices; // optional, one u16 per triangle
    bool isValid() const;
};

struct PxConvexFlag {
    enum Enum { e16_BIT_INDICES = 1 << 0, eCOMPUTE_CONVEX = 1 << 1 };
};
using PxConvexFlags = PxFlags<PxConvexFlag::Enum, PxU16>;

// The hull is always computed from the points; given polygons are ignored.
struct PxConvexMeshDesc {
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags;
    bool isValid() const;
};

struct PxHeightFieldFormat {
    enum Enum { eS16_TM = 1 };
};

struct PxHeightFieldDesc {
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    struct {
        const void *data = nullptr;
        PxU32 stride = 0;
    } samples;
    // Bytes readable at samples.data; samples past it make the description invalid.
    PxU32 samplesByteSize = 0;
    PxReal thickness = -1.0f;
    PxReal convexEdgeThreshold = 0.0f;
    PxU16 flags = 0;
    bool isValid() const;
};

class PxPhysicsInsertionCallback {
public:
    virtual ~PxPhysicsInsertionCallback() = default;
    virtual PxBase *buildObjectFromData(PxConcreteType::Enum type, void *data) = 0;
};

class PxPhysics {
public:
    void release();
    PxFoundation &getFoundation() { return *foundation_; }
    const PxTolerancesScale &getTolerancesScale() const { return scale_; }
    PxScene *createScene(const PxSceneDesc &desc);
    PxRigidStatic *createRigidStatic(const PxTransform &pose);
    PxRigidDynamic *createRigidDynamic(const PxTransform &pose);
    PxMaterial *createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxShape *createShape(const PxGeometry &geometry, const PxMaterial &material, bool isExclusive = false,
                         PxShapeFlags flags = PxShapeFlags(PxU8(PxShapeFlag::eVISUALIZATION |
                                                                PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                                PxShapeFlag::eSIMULATION_SHAPE)));
    PxShape *createShape(const PxGeometry &geometry, PxMaterial *const *materials, PxU16 materialCount,
                         bool isExclusive = false,
                         PxShapeFlags flags = PxShapeFlags(PxU8(PxShapeFlag::eVISUALIZATION |
                                                                PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                                PxShapeFlag::eSIMULATION_SHAPE)));
    // Read the layer's cooked format (README); bad data gives null and an invalid-parameter error.
    PxTriangleMesh *createTriangleMesh(PxInputStream &stream);
    PxConvexMesh *createConvexMesh(PxInputStream &stream);
    PxHeightField *createHeightField(const PxHeightFieldDesc &desc);
    PxPhysicsInsertionCallback &getPhysicsInsertionCallback() { return *insertion_; }

private:
    friend PxPhysics *PxCreateBasePhysics(PxU32, PxFoundation &, const PxTolerancesScale &, bool, PxPvd *);
    PxPhysics(PxFoundation &f, const PxTolerancesScale &s) : foundation_(&f), scale_(s) {}
    PxFoundation *foundation_;
    PxTolerancesScale scale_;
    PxPhysicsInsertionCallback *insertion_ = nullptr;
};

PxPhysics *PxCreateBasePhysics(PxU32 version, PxFoundation &foundation, const PxTolerancesScale &scale,
                               bool trackOutstandingAllocations = false, PxPvd *pvd = nullptr);
PxPhysics *PxCreatePhysics(PxU32 version, PxFoundation &foundation, const PxTolerancesScale &scale,
                           bool trackOutstandingAllocations = false, PxPvd *pvd = nullptr);
// The physics object made last, or null.
PxPhysics &PxGetPhysics();
// Height fields and particles need no registration here; kept for the callers' start-up order.
inline void PxRegisterHeightFields(PxPhysics &) {}
inline void PxRegisterParticles(PxPhysics &) {}
bool PxInitExtensions(PxPhysics &physics, PxPvd *pvd);
void PxCloseExtensions();

struct PxCookingParams {
    explicit PxCookingParams(const PxTolerancesScale &s) : scale(s) {}
    PxTolerancesScale scale;
};

class PxCooking {
public:
    void release();
    bool cookTriangleMesh(const PxTriangleMeshDesc &desc, PxOutputStream &stream) const;
    bool cookConvexMesh(const PxConvexMeshDesc &desc, PxOutputStream &stream) const;
    PxHeightField *createHeightField(const PxHeightFieldDesc &desc,
                                     PxPhysicsInsertionCallback &insertion) const;

private:
    friend PxCooking *PxCreateCooking(PxU32, PxFoundation &, const PxCookingParams &);
    PxCooking(PxFoundation &f, const PxCookingParams &p) : foundation_(&f), params_(p) {}
    PxFoundation *foundation_;
    PxCookingParams params_;
};

PxCooking *PxCreateCooking(PxU32 version, PxFoundation &foundation, const PxCookingParams &params);

// What cookConvexMesh writes, without a foundation and reporting nothing (for data writers): false
// when the description is invalid or the hull has fewer than 4 or more than 255 vertices or no volume.
bool PxlCookConvexHull(const PxConvexMeshDesc &desc, PxOutputStream &stream);

// A growing block of memory, allocated through the foundation.
class PxDefaultMemoryOutputStream : public PxOutputStream {
public:
    PxDefaultMemoryOutputStream() = default;
    ~PxDefaultMemoryOutputStream() override;
    PxDefaultMemoryOutputStream(const PxDefaultMemoryOutputStream &) = delete;
    PxDefaultMemoryOutputStream &operator=(const PxDefaultMemoryOutputStream &) = delete;
    PxU32 write(const void *src, PxU32 count) override;
    PxU32 getSize() const { return size_; }
    PxU8 *getData() const { return data_; }

private:
    PxU8 *data_ = nullptr;
    PxU32 size_ = 0, capacity_ = 0;
};

class PxRigidBodyExt {
public:
    // Mass and inertia (about the centre of mass, which moves to the shapes' centroid) from one density.
    static bool updateMassAndInertia(PxRigidBody &body, PxReal density, const PxVec3 *massLocalPose = nullptr,
                                     bool includeNonSimShapes = false);
    // Keeps `mass` and derives the inertia from the shapes' volumes.
    static bool setMassAndUpdateInertia(PxRigidBody &body, PxReal mass, const PxVec3 *massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
    static void addForceAtPos(PxRigidBody &body, const PxVec3 &force, const PxVec3 &pos,
                              PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    // The velocity of the body's material point at a world position.
    static PxVec3 getVelocityAtPos(const PxRigidBody &body, const PxVec3 &pos);
};

} // namespace physx
