#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/raycastwalk.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cfloat>

namespace Ostra {

// A ray cast from a start in the direction of a segment, for at most a distance and never past the
// segment's end. Its line is the one through the segment's two integer end points, so a ray
// started on the segment stays exactly on it. Results as the ray cast's. One instance per traverse
// logic performs the walk.
class BaseRayCastOnSegmentQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_RayCastOnSegment;

    BaseRayCastOnSegmentQuery();
    ~BaseRayCastOnSegmentQuery() override;
    u32 GetType() const override { return Type; }

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &start, const NavTrianglePtr &startTriangle, const Vec3f &segmentStart,
                    const Vec3f &segmentEnd, float maxDistance);
    void SetDynamicOutputMode(u32 mode) { m_dynamicOutputMode = mode; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetArrivalPos() const { return m_arrivalPos3f; }
    const Vec3f &GetCollisionPos() const { return m_collisionPos3f; }
    const WorldIntegerPos &GetStartIntegerPos() const { return m_startIntegerPos; }
    const WorldIntegerPos &GetArrivalIntegerPos() const { return m_arrivalIntegerPos; }
    const NavTrianglePtr &GetStartTrianglePtr() const { return m_startTrianglePtr; }
    const NavTrianglePtr &GetArrivalTrianglePtr() const { return m_arrivalTrianglePtr; }
    const NavHalfEdgePtr &GetCollisionNavHalfEdgePtr() const { return m_collisionHalfEdgePtr; }
    QueryDynamicOutput *GetDynamicOutput() const { return m_dynamicOutput.Get(); }

protected:
    // Runs only on an initialised, not yet performed query; null working memory stands for the
    // database's. Defined in raycastqueryimpl.h.
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);
    void ResetOutputs();

    WorldIntegerPos m_startIntegerPos;
    WorldIntegerPos m_arrivalIntegerPos;
    WorldIntegerPos m_segmentStartIntegerPos;
    WorldIntegerPos m_segmentEndIntegerPos;
    Vec3f m_segmentStartPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_segmentEndPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_startPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_collisionPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_arrivalPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_startTrianglePtr;
    float m_maxDistance = FLT_MAX;
    NavTrianglePtr m_arrivalTrianglePtr;
    NavHalfEdgePtr m_collisionHalfEdgePtr;
    u32 m_result = RayCastQueryResult_NotInitialized;
    u32 m_dynamicOutputMode = 0;
    Ptr<QueryDynamicOutput> m_dynamicOutput;
};

template <typename TraverseLogic = DefaultTraverseLogic>
class RayCastOnSegmentQuery final : public TraverseLogicQuery<BaseRayCastOnSegmentQuery, TraverseLogic> {};

extern template void BaseRayCastOnSegmentQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);

} // namespace Ostra
