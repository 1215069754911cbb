#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"

#include <cfloat>

namespace Ostra {

enum NearestBorderHalfEdgeFromPosQueryResult : u32 {
    NearestBorderHalfEdgeFromPosQueryResult_NotInitialized = 0,
    NearestBorderHalfEdgeFromPosQueryResult_NotProcessed = 1,
    NearestBorderHalfEdgeFromPosQueryResult_NoBorderFound = 2,
    NearestBorderHalfEdgeFromPosQueryResult_LackOfWorkingMemory = 3,
    NearestBorderHalfEdgeFromPosQueryResult_BorderFound = 4,
};

// Finds the nearest point of the mesh's border within a horizontal square around a position and a
// vertical window, the border half-edge holding it and the border half-edges around it.
class BaseNearestBorderHalfEdgeFromPosQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_NearestBorderHalfEdgeFromPos;

    BaseNearestBorderHalfEdgeFromPosQuery();
    ~BaseNearestBorderHalfEdgeFromPosQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with an array outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &pos);

    void SetHorizontalTolerance(float tolerance) { m_horizontalTolerance = tolerance; }
    void SetInputIntegerPos(const WorldIntegerPos &pos) { m_inputIntegerPos = pos; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetInputPos() const { return m_inputPos3f; }
    float GetHorizontalTolerance() const { return m_horizontalTolerance; }
    const WorldIntegerPos &GetInputIntegerPos() const { return m_inputIntegerPos; }
    const WorldIntegerPos &GetNearestIntegerPos() const { return m_nearestIntegerPos; }
    const Vec3f &GetNearestPos() const { return m_nearestPos3f; }
    float GetSquareDistanceToNearestBorder() const { return m_squareDistance; }
    NavHalfEdgePtr &GetNearestHalfEdgePtrOnBorder() { return m_nearestHalfEdgeOnBorder; }
    NavHalfEdgePtr &GetNextHalfEdgePtrAlongBorder() { return m_nextHalfEdgeOnBorder; }
    NavHalfEdgePtr &GetPrevHalfEdgePtrAlongBorder() { return m_prevHalfEdgeOnBorder; }

    // The search with the input integer position already set; the query must hold a database with
    // metrics. Null working memory: the database's.
    template <typename TraverseLogic> void PerformQueryWithInputCoordPos(WorkingMemory *workingMemory);

protected:
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);

    WorldIntegerPos m_inputIntegerPos;
    WorldIntegerPos m_nearestIntegerPos;
    Vec3f m_inputPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    float m_horizontalTolerance = 0.0f;
    NavHalfEdgePtr m_nearestHalfEdgeOnBorder;
    NavHalfEdgePtr m_nextHalfEdgeOnBorder;
    NavHalfEdgePtr m_prevHalfEdgeOnBorder;
    Vec3f m_nearestPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    float m_squareDistance = 0.0f;
    u32 m_result = NearestBorderHalfEdgeFromPosQueryResult_NotInitialized;
};

template <typename TraverseLogic = DefaultTraverseLogic>
class NearestBorderHalfEdgeFromPosQuery final
    : public TraverseLogicQuery<BaseNearestBorderHalfEdgeFromPosQuery, TraverseLogic> {};

extern template void
BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
extern template void
BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWithInputCoordPos<DefaultTraverseLogic>(WorkingMemory *);

} // namespace Ostra
