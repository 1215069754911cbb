#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"

#include <cfloat>

namespace Ostra {

enum InsidePosFromOutsidePosQueryResult : u32 {
    InsidePosFromOutsidePosQueryResult_NotInitialized = 0,
    InsidePosFromOutsidePosQueryResult_NotProcessed = 1,
    InsidePosFromOutsidePosQueryResult_LackOfWorkingMemory = 2,
    InsidePosFromOutsidePosQueryResult_NoInsidePosFound = 3,
    InsidePosFromOutsidePosQueryResult_InsidePosFound = 4,
};

// Takes a position off the mesh, or too near its border, to a nearby position a small distance
// inside the nearest border: at a corner of the border when one lies ahead along it, else straight
// in from the nearest border point.
class BaseInsidePosFromOutsidePosQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_InsidePosFromOutsidePos;

    BaseInsidePosFromOutsidePosQuery();
    ~BaseInsidePosFromOutsidePosQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with an array outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    // Keeps the direction mode.
    void BindToDatabase(Database *database);
    // The plain search.
    void Initialize(const Vec3f &outsidePos);
    // The search directed along a horizontal direction.
    void Initialize(const Vec3f &outsidePos, const Vec2f &direction);

    void SetHorizontalTolerance(float tolerance) { m_horizontalTolerance = tolerance; }
    void SetDistanceToInsidePos(float distance) { m_distanceToInsidePos = distance; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetOutsidePos() const { return m_outsidePos3f; }
    const Vec3f &GetInsidePos() const { return m_insidePos3f; }
    const Vec2f &GetDirection() const { return m_direction; }
    u32 GetDirectionMode() const { return m_directionMode; }
    float GetHorizontalTolerance() const { return m_horizontalTolerance; }
    float GetDistanceToInsidePos() const { return m_distanceToInsidePos; }
    const WorldIntegerPos &GetInsideIntegerPos() const { return m_insideIntegerPos; }
    NavTrianglePtr &GetInsidePosTrianglePtr() { return m_insideTrianglePtr; }

    // The corner step: false when it placed the inside position (result 4), true when the caller
    // goes on with the inward ray. Writes the inward normal of the nearest half-edge.
    bool ComputeInsidePosAtCorners(WorkingMemory *workingMemory, const NavHalfEdgePtr &prev,
                                   const NavHalfEdgePtr &nearest, const NavHalfEdgePtr &next,
                                   const Vec3f &nearestPos, Vec3f &inwardNormal);

    // The directed search: the border half-edge crossing the segment from the position twice the
    // horizontal tolerance along the direction, nearest where it crosses, and the border around it.
    // False with the result set (2 out of working memory, 3 none) when nothing is kept.
    template <typename TraverseLogic>
    bool FindNearestBorderInDirection(WorkingMemory *workingMemory, NavHalfEdgePtr &nearest,
                                      NavHalfEdgePtr &prev, NavHalfEdgePtr &next, Vec3f &nearestPos,
                                      WorldIntegerPos &nearestIntegerPos);

protected:
    // Defined in insideposfromoutsideposqueryimpl.h.
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);

    WorldIntegerPos m_inputIntegerPos;
    WorldIntegerPos m_insideIntegerPos;
    Vec3f m_outsidePos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    float m_horizontalTolerance = 2.0f;
    float m_distanceToInsidePos = 0.05f;
    u32 m_directionMode = 0;
    Vec2f m_direction{FLT_MAX, FLT_MAX};
    Vec3f m_insidePos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_insideTrianglePtr;
    u32 m_result = InsidePosFromOutsidePosQueryResult_NotInitialized;
};

template <typename TraverseLogic = DefaultTraverseLogic>
class InsidePosFromOutsidePosQuery final
    : public TraverseLogicQuery<BaseInsidePosFromOutsidePosQuery, TraverseLogic> {};

extern template void
BaseInsidePosFromOutsidePosQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
extern template bool BaseInsidePosFromOutsidePosQuery::FindNearestBorderInDirection<DefaultTraverseLogic>(
    WorkingMemory *, NavHalfEdgePtr &, NavHalfEdgePtr &, NavHalfEdgePtr &, Vec3f &, WorldIntegerPos &);
extern template bool QueryUtils::ComputeInsidePosFromOutsidePos<DefaultTraverseLogic>(const Vec3f &, float,
                                                                                      float, float, float,
                                                                                      Vec3f &,
                                                                                      NavTrianglePtr &) const;

} // namespace Ostra
