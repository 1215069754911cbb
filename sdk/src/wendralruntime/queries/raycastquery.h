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

// Moves a point from a start on one database's mesh by a horizontal move and reports where it
// gets: the destination, or a position just inside the mesh next to the first border it meets.
// One instance per traverse logic performs the walk.
class BaseRayCastQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_RayCast;

    BaseRayCastQuery();
    ~BaseRayCastQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with an array outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &start, const Vec2f &maxMove2D);

    void SetStartTrianglePtr(const NavTrianglePtr &triangle) { m_startTrianglePtr = triangle; }
    void SetStartIntegerPos(const WorldIntegerPos &pos) { m_startIntegerPos = pos; }
    void SetDynamicOutputMode(u32 mode) { m_dynamicOutputMode = mode; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetStartPos() const { return m_startPos3f; }
    const Vec2f &GetMaxMove2D() const { return m_maxMove2D; }
    const Vec3f &GetArrivalPos() const { return m_arrivalPos3f; }
    const Vec3f &GetCollisionPos() const { return m_collisionPos3f; }
    const WorldIntegerPos &GetStartIntegerPos() const { return m_startIntegerPos; }
    const WorldIntegerPos &GetArrivalIntegerPos() const { return m_arrivalIntegerPos; }
    const NavTrianglePtr &GetStartTrianglePtr() const { return m_startTrianglePtr; }
    const NavTrianglePtr &GetArrivalTrianglePtr() const { return m_arrivalTrianglePtr; }
    const NavHalfEdgePtr &GetCollisionNavHalfEdgePtr() const { return m_collisionHalfEdgePtr; }
    QueryDynamicOutput *GetDynamicOutput() const { return m_dynamicOutput.Get(); }
    u32 GetDynamicOutputMode() const { return m_dynamicOutputMode; }

    // The walk from the start integer position the caller set (the queries that run a ray cast as
    // their last step). Defined in raycastqueryimpl.h.
    template <typename TraverseLogic> void PerformQueryWithInputCoordPos(WorkingMemory *workingMemory);

protected:
    // Runs only on an initialised, not yet performed query; null working memory stands for the
    // database's.
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);

    WorldIntegerPos m_startIntegerPos;
    WorldIntegerPos m_arrivalIntegerPos;
    Vec3f m_startPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_collisionPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_arrivalPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec2f m_maxMove2D{FLT_MAX, FLT_MAX};
    NavTrianglePtr m_startTrianglePtr;
    NavTrianglePtr m_arrivalTrianglePtr;
    NavHalfEdgePtr m_collisionHalfEdgePtr;
    u32 m_result = RayCastQueryResult_NotInitialized;
    u32 m_dynamicOutputMode = 0;
    Ptr<QueryDynamicOutput> m_dynamicOutput;
};

template <typename TraverseLogic = DefaultTraverseLogic>
class RayCastQuery final : public TraverseLogicQuery<BaseRayCastQuery, TraverseLogic> {};

extern template void BaseRayCastQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
extern template void BaseRayCastQuery::PerformQueryWithInputCoordPos<DefaultTraverseLogic>(WorkingMemory *);

} // namespace Ostra
