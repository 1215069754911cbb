#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/diskcasttraversal.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cfloat>

namespace Ostra {

enum DiskCastQueryResult : u32 {
    DiskCastQueryResult_NotInitialized = 0,
    DiskCastQueryResult_NotProcessed = 1,
    DiskCastQueryResult_StartOutside = 2,
    DiskCastQueryResult_StartNavTagForbidden = 3,
    DiskCastQueryResult_CannotMove = 4,
    DiskCastQueryResult_UnexpectedError = 5,
    DiskCastQueryResult_LackOfWorkingMemory = 6,
    DiskCastQueryResult_TraversalError = 7,
    DiskCastQueryResult_Arrival = 8,
    DiskCastQueryResult_Collision = 9,
};

// Moves a disk from a start along a horizontal direction and reports how far it gets before it
// touches a border, less a safety distance; a ray cast then moves its centre that far.
class BaseDiskCastQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_DiskCast;

    BaseDiskCastQuery();
    ~BaseDiskCastQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with an array outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    void BindToDatabase(Database *database);
    // The direction has length 1; the move is direction x distance.
    void Initialize(const Vec3f &start, float radius, const Vec2f &direction, float distance);
    // Traversal failure codes 1 to 3 are a lack of working memory; any other is reported.
    static u32 GetResultFromTraversalResult(u32 traversalResult);

    void SetStartTrianglePtr(const NavTrianglePtr &triangle) { m_startTrianglePtr = triangle; }
    void SetSafetyDist(float distance) { m_safetyDist = distance; }
    void SetStartOverlapMode(u32 mode) { m_startOverlapMode = mode; }
    void SetDynamicOutputMode(u32 mode) { m_dynamicOutputMode = mode; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetStartPos() const { return m_startPos3f; }
    const Vec2f &GetDirection() const { return m_direction; }
    float GetRadius() const { return m_radius; }
    float GetDistance() const { return m_distance; }
    float GetSafetyDist() const { return m_safetyDist; }
    u32 GetStartOverlapMode() const { return m_startOverlapMode; }
    u32 GetDynamicOutputMode() const { return m_dynamicOutputMode; }
    const Vec3f &GetCollisionPos() const { return m_collisionPos3f; }
    const Vec3f &GetArrivalPos() const { return m_arrivalPos3f; }
    const WorldIntegerPos &GetStartIntegerPos() const { return m_startIntegerPos; }
    const WorldIntegerPos &GetArrivalIntegerPos() const { return m_arrivalIntegerPos; }
    NavTrianglePtr &GetStartTrianglePtr() { return m_startTrianglePtr; }
    NavTrianglePtr &GetArrivalTrianglePtr() { return m_arrivalTrianglePtr; }
    NavHalfEdgePtr &GetCollisionNavHalfEdgePtr() { return m_collisionHalfEdgePtr; }
    QueryDynamicOutput *GetDynamicOutput() const { return m_dynamicOutput.Get(); }

protected:
    // Defined in diskcastqueryimpl.h.
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);
    void SetArrivalAtStart();
    // The sweep from the start over the shape, then the distance the centre may move and the ray
    // cast that moves it; the result code.
    template <typename TraverseLogic>
    u32 Sweep(QueryUtils &utils, QueryDynamicOutputCollector &collector, const DiskCastSweptShape &shape,
              bool mayReduce);
    // A disk that touches a border where it starts: the sweep again, narrowed to the room the side
    // ray casts find on each side.
    template <typename TraverseLogic>
    u32 SweepFromOverlap(QueryUtils &utils, QueryDynamicOutputCollector &collector);
    // A ray cast from the start, bound as this query is, by `move`.
    template <typename TraverseLogic> void StartRayCast(RayCastQuery<TraverseLogic> &ray, const Vec2f &move);

    WorldIntegerPos m_startIntegerPos;
    WorldIntegerPos m_arrivalIntegerPos;
    Vec3f m_startPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec2f m_direction{FLT_MAX, FLT_MAX};
    float m_radius = FLT_MAX;
    float m_distance = 0.0f;
    NavTrianglePtr m_startTrianglePtr;
    float m_safetyDist = 0.01f;
    u32 m_startOverlapMode = 1;
    Vec3f m_collisionPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_arrivalPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_arrivalTrianglePtr;
    NavHalfEdgePtr m_collisionHalfEdgePtr;
    u32 m_result = DiskCastQueryResult_NotInitialized;
    u32 m_dynamicOutputMode = 0;
    Ptr<QueryDynamicOutput> m_dynamicOutput;
};

template <typename TraverseLogic = DefaultTraverseLogic>
class DiskCastQuery final : public TraverseLogicQuery<BaseDiskCastQuery, TraverseLogic> {};

extern template void BaseDiskCastQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);

} // namespace Ostra
