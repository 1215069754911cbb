#pragma once

// Geometry and mesh queries, and the geometric helpers the engine uses beside them.
#include "pxl/pxl_scene.h"

namespace physx {

// Per-geometry queries, without a scene.
struct PxGeometryQuery {
    // Up to maxHits hits of a ray (one per geometry but meshes); returns how many were written.
    static PxU32 raycast(const PxVec3 &origin, const PxVec3 &unitDir, const PxGeometry &geometry,
                         const PxTransform &pose, PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits,
                         PxRaycastHit *rayHits);
    static bool overlap(const PxGeometry &geometry0, const PxTransform &pose0, const PxGeometry &geometry1,
                        const PxTransform &pose1);
    // Moves geometry0 (sphere, box, capsule or convex mesh) along unitDir against geometry1.
    static bool sweep(const PxVec3 &unitDir, PxReal maxDist, const PxGeometry &geometry0,
                      const PxTransform &pose0, const PxGeometry &geometry1, const PxTransform &pose1,
                      PxSweepHit &sweepHit, PxHitFlags hitFlags = PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
                      PxReal inflation = 0);
    // The direction to move geometry0 and the depth that separate two convex geometries; false when
    // they do not overlap.
    static bool computePenetration(PxVec3 &direction, PxReal &depth, const PxGeometry &geometry0,
                                   const PxTransform &pose0, const PxGeometry &geometry1,
                                   const PxTransform &pose1);
    static PxBounds3 getWorldBounds(const PxGeometry &geometry, const PxTransform &pose,
                                    PxReal inflation = 1.01f);
};

struct PxTriangle {
    PxTriangle() = default;
    PxTriangle(const PxVec3 &a, const PxVec3 &b, const PxVec3 &c) : verts{a, b, c} {}
    PxVec3 denormalizedNormal() const { return (verts[1] - verts[0]).cross(verts[2] - verts[0]); }
    PxVec3 verts[3];
};

// Triangle-level queries on meshes and height fields. Height-field faces are numbered
// 2 (row (columns - 1) + column) + k, k = 0 for the triangle that holds the cell's first sample.
struct PxMeshQuery {
    // The triangle in world space, the mesh scale applied.
    static void getTriangle(const PxTriangleMeshGeometry &geometry, const PxTransform &pose,
                            PxU32 triangleIndex, PxTriangle &triangle, PxU32 *vertexIndices = nullptr);
    static void getTriangle(const PxHeightFieldGeometry &geometry, const PxTransform &pose,
                            PxU32 triangleIndex, PxTriangle &triangle, PxU32 *vertexIndices = nullptr);
    // The triangles a sphere, box or capsule overlaps, in ascending order, from the startIndex-th on.
    // At most maxResults are written; overflow tells that more exist.
    static PxU32 findOverlapTriangleMesh(const PxGeometry &geometry, const PxTransform &pose,
                                         const PxTriangleMeshGeometry &meshGeometry,
                                         const PxTransform &meshPose, PxU32 *results, PxU32 maxResults,
                                         PxU32 startIndex, bool &overflow);
    static PxU32 findOverlapHeightField(const PxGeometry &geometry, const PxTransform &pose,
                                        const PxHeightFieldGeometry &heightFieldGeometry,
                                        const PxTransform &heightFieldPose, PxU32 *results, PxU32 maxResults,
                                        PxU32 startIndex, bool &overflow);
    // Sweeps a convex geometry against triangles; only faces turned against the motion count unless
    // doubleSided. The triangle at cachedIndex, when given, is tried first.
    static bool sweep(const PxVec3 &unitDir, PxReal distance, const PxGeometry &geometry,
                      const PxTransform &pose, PxU32 triangleCount, const PxTriangle *triangles,
                      PxSweepHit &sweepHit, PxHitFlags hitFlags = PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
                      const PxU32 *cachedIndex = nullptr, PxReal inflation = 0, bool doubleSided = false);
};

// Batched raycasts with a filter shader instead of a callback.
using PxBatchQueryPreFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData,
                                                             PxFilterData objectFilterData,
                                                             const void *constantBlock,
                                                             PxU32 constantBlockSize, PxHitFlags &hitFlags);

template <typename Hit> struct PxBatchQueryResult {
    Hit block;
    Hit *touches = nullptr;
    PxU32 nbTouches = 0;
    void *userData = nullptr;
    PxU8 queryStatus = 0; // 0 pending, 1 success, 2 overflow
    bool hasBlock = false;
};
using PxRaycastQueryResult = PxBatchQueryResult<PxRaycastHit>;

struct PxBatchQueryStatus {
    enum Enum { ePENDING = 0, eSUCCESS = 1, eOVERFLOW = 2 };
};

struct PxBatchQueryMemory {
    PxBatchQueryMemory(PxU32 raycasts, PxU32, PxU32) : raycastResultBufferSize(raycasts) {}
    PxRaycastQueryResult *userRaycastResultBuffer = nullptr;
    PxRaycastHit *userRaycastTouchBuffer = nullptr;
    PxU32 raycastTouchBufferSize = 0;
    PxU32 raycastResultBufferSize;
};

struct PxBatchQueryDesc {
    PxBatchQueryDesc(PxU32 raycasts, PxU32 sweeps, PxU32 overlaps)
        : queryMemory(raycasts, sweeps, overlaps) {}
    PxBatchQueryMemory queryMemory;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    const void *filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
};

class PxBatchQuery {
public:
    // Queues a ray; results appear in the memory's result buffer, in order, at execute.
    void raycast(const PxVec3 &origin, const PxVec3 &unitDir, PxReal distance, PxU16 maxTouchHits = 0,
                 PxHitFlags hitFlags = PxHitFlags(PxU16(PxHitFlag::eDEFAULT)),
                 const PxQueryFilterData &filterData = PxQueryFilterData(), void *userData = nullptr);
    void execute();
    void setUserMemory(const PxBatchQueryMemory &memory) { desc_.queryMemory = memory; }
    const PxBatchQueryMemory &getUserMemory() const { return desc_.queryMemory; }
    void release();

    // Made by the scene only.
    PxBatchQuery(PxScene &scene, const PxBatchQueryDesc &desc) : scene_(&scene), desc_(desc) {}
    ~PxBatchQuery();

private:
    struct Ray {
        PxVec3 origin, dir;
        PxReal distance;
        PxU16 maxTouches;
        PxHitFlags flags;
        PxQueryFilterData filter;
        void *userData;
    };
    PxScene *scene_;
    PxBatchQueryDesc desc_;
    Ray *rays_ = nullptr;
    PxU32 nbRays_ = 0, rayCapacity_ = 0;
};

struct PxMat33 {
    PxMat33() = default;
    PxMat33(const PxVec3 &c0, const PxVec3 &c1, const PxVec3 &c2) : column0(c0), column1(c1), column2(c2) {}
    explicit PxMat33(const PxQuat &q);
    PxVec3 column0{1, 0, 0}, column1{0, 1, 0}, column2{0, 0, 1};
};

// The transform of a capsule between two points (its axis, local x, along p1 - p0).
PxTransform PxTransformFromSegment(const PxVec3 &p0, const PxVec3 &p1, PxReal *halfHeight = nullptr);

namespace Gu {
// Whether two oriented boxes (centre, half extents, rotation columns) overlap. Without the full
// test only the six face axes are tried, which may report overlap for boxes that only meet on an
// edge axis.
bool intersectOBBOBB(const PxVec3 &extents0, const PxVec3 &center0, const PxMat33 &rotation0,
                     const PxVec3 &extents1, const PxVec3 &center1, const PxMat33 &rotation1, bool fullTest);
// Squared distance from the segment p0 + t (p1 - p0), t in [0, 1], to the box; the closest
// segment parameter and box point (in box coordinates) when asked.
PxReal distanceSegmentBoxSquared(const PxVec3 &p0, const PxVec3 &p1, const PxVec3 &boxOrigin,
                                 const PxVec3 &boxExtent, const PxMat33 &boxBase,
                                 PxReal *segmentParam = nullptr, PxVec3 *boxParam = nullptr);
} // namespace Gu

} // namespace physx
