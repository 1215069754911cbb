#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cfloat>

namespace Ostra {

enum DiskCollisionQueryResult : u32 {
    DiskCollisionQueryResult_NotInitialized = 0,
    DiskCollisionQueryResult_NotProcessed = 1,
    DiskCollisionQueryResult_StartOutside = 2,
    DiskCollisionQueryResult_StartNavTagForbidden = 3,
    DiskCollisionQueryResult_Collision = 4,
    DiskCollisionQueryResult_LackOfWorkingMemory = 5,
    DiskCollisionQueryResult_TraversalError = 6,
    DiskCollisionQueryResult_NoCollision = 7,
};

// Tells whether a horizontal disk around a centre lies wholly on one database's mesh or a border
// touches it.
class BaseDiskCollisionQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_DiskCollision;

    BaseDiskCollisionQuery();
    ~BaseDiskCollisionQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with an array outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &center, float radius);
    // Traversal failure codes 1 to 3 are a lack of working memory; any other is reported.
    static u32 GetResultFromTraversalResult(u32 traversalResult);

    void SetCenterTrianglePtr(const NavTrianglePtr &triangle) { m_centerTrianglePtr = triangle; }
    void SetDynamicOutputMode(u32 mode) { m_dynamicOutputMode = mode; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetCenterPos() const { return m_center3f; }
    float GetRadius() const { return m_radius; }
    u32 GetDynamicOutputMode() const { return m_dynamicOutputMode; }
    const WorldIntegerPos &GetCenterIntegerPos() const { return m_centerIntegerPos; }
    NavTrianglePtr &GetCenterTrianglePtr() { return m_centerTrianglePtr; }
    QueryDynamicOutput *GetDynamicOutput() const { return m_dynamicOutput.Get(); }

    // The flood from the centre triangle once the centre's integer position is set; the working
    // memory must be given.
    template <typename TraverseLogic> void Compute(WorkingMemory *workingMemory);

protected:
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);

    WorldIntegerPos m_centerIntegerPos;
    Vec3f m_center3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_centerTrianglePtr;
    float m_radius = FLT_MAX;
    u32 m_result = DiskCollisionQueryResult_NotInitialized;
    u32 m_dynamicOutputMode = 0;
    Ptr<QueryDynamicOutput> m_dynamicOutput;
};

template <typename TraverseLogic = DefaultTraverseLogic>
class DiskCollisionQuery final : public TraverseLogicQuery<BaseDiskCollisionQuery, TraverseLogic> {};

extern template void BaseDiskCollisionQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
extern template void BaseDiskCollisionQuery::Compute<DefaultTraverseLogic>(WorkingMemory *);

} // namespace Ostra
