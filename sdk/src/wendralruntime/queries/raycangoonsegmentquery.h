#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cfloat>

namespace Ostra {

class QueryDynamicOutputCollector;
struct NavHalfEdgeRawPtr;
struct RayOpenSubsegments;

// One lower than the ray-can-go results from 5 on: there is no margin.
enum RayCanGoOnSegmentQueryResult : u32 {
    RayCanGoOnSegmentQueryResult_NotInitialized = 0,
    RayCanGoOnSegmentQueryResult_NotProcessed = 1,
    RayCanGoOnSegmentQueryResult_StartOutside = 2, // also: no database, or no navigation mesh
    RayCanGoOnSegmentQueryResult_StartNavTagForbidden = 3,
    RayCanGoOnSegmentQueryResult_Collision = 4,
    RayCanGoOnSegmentQueryResult_ArrivalInWrongFloor = 5,
    RayCanGoOnSegmentQueryResult_LackOfWorkingMemory = 6,
    RayCanGoOnSegmentQueryResult_Success = 8,
};

// Whether a bot standing on a segment, at a position inside a known triangle, can go along the
// segment's line to its end. Decisions are taken on the segment's integer line; crossing
// positions, sub-segments and cost run from the start position. No blob.
class BaseRayCanGoOnSegmentQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_RayCanGoOnSegment;

    BaseRayCanGoOnSegmentQuery();
    ~BaseRayCanGoOnSegmentQuery() override;
    u32 GetType() const override { return Type; }

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &startPos, const NavTrianglePtr &startTriangle, const Vec3f &segmentStart,
                    const Vec3f &segmentEnd);

    u32 GetResult() const { return m_result; }
    float GetCost() const { return m_cost; }
    const Vec3f &GetStartPos() const { return m_startPos3f; }
    const Vec3f &GetSegmentStartPos() const { return m_segmentStartPos3f; }
    const Vec3f &GetSegmentEndPos() const { return m_segmentEndPos3f; }
    const NavTrianglePtr &GetStartTrianglePtr() const { return m_startTrianglePtr; }
    const NavTrianglePtr &GetArrivalTrianglePtr() const { return m_arrivalTrianglePtr; }
    QueryDynamicOutput *GetDynamicOutput() const { return m_dynamicOutput.Get(); }

    void SetDynamicOutputMode(u32 mode) { m_dynamicOutputMode = mode; }
    void SetComputeCostMode(u32 mode) { m_computeCostMode = mode; }

protected:
    // The last step of a walk that reached the segment end's triangle through `arrival`.
    void SetArrivalResult(const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
                          QueryDynamicOutputCollector &collector);
    // Defined in raycangoqueryimpl.h, instantiated once per traverse logic.
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);

    WorldIntegerPos m_startIntegerPos;
    WorldIntegerPos m_segmentStartIntegerPos;
    WorldIntegerPos m_segmentEndIntegerPos;
    Vec3f m_segmentStartPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_segmentEndPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_startPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_startTrianglePtr;
    NavTrianglePtr m_arrivalTrianglePtr;
    u32 m_result = RayCanGoOnSegmentQueryResult_NotInitialized;
    u32 m_computeCostMode = 0;
    float m_cost = 0.0f;
    u32 m_dynamicOutputMode = 0;
    Ptr<QueryDynamicOutput> m_dynamicOutput;
};

// The on-segment ray-can-go query of one traverse logic.
template <typename TraverseLogic = DefaultTraverseLogic>
class RayCanGoOnSegmentQuery final : public TraverseLogicQuery<BaseRayCanGoOnSegmentQuery, TraverseLogic> {};

extern template void BaseRayCanGoOnSegmentQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);

} // namespace Ostra
