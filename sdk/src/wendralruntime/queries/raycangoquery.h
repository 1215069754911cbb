#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/raycangomarginside.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cfloat>

namespace Ostra {

class QueryDynamicOutputCollector;
struct NavHalfEdgeRawPtr;
struct RayOpenSubsegments;

enum RayCanGoQueryResult : u32 {
    RayCanGoQueryResult_NotInitialized = 0,
    RayCanGoQueryResult_NotProcessed = 1,
    RayCanGoQueryResult_StartOutside = 2, // also: no database, or no navigation mesh
    RayCanGoQueryResult_StartNavTagForbidden = 3,
    RayCanGoQueryResult_Collision = 4,
    RayCanGoQueryResult_BorderWithinMargin = 5,
    RayCanGoQueryResult_ArrivalInWrongFloor = 6,
    RayCanGoQueryResult_LackOfWorkingMemory = 7,
    RayCanGoQueryResult_UnknownError = 8,
    RayCanGoQueryResult_Success = 9,
};

// Whether a bot can walk in a straight line from a start to a destination on one database's mesh,
// keeping a margin from the borders and arriving at the destination's altitude; with its cost,
// arrival triangle and optional crossed triangles and sub-segments. One instance per traverse
// logic performs the walk.
class BaseRayCanGoQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_RayCanGo;
    static constexpr u32 MarginModeCount = 7;
    // Margin per margin mode, in integer coordinates; a mode past the table has none.
    static u32 GetMarginInCoord(u32 marginMode);

    BaseRayCanGoQuery();
    ~BaseRayCanGoQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with an array outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &start, const Vec3f &destination);

    u32 GetResult() const { return m_result; }
    float GetCost() const { return m_cost; }
    const Vec3f &GetStartPos() const { return m_startPos3f; }
    const Vec3f &GetDestPos() const { return m_destPos3f; }
    const WorldIntegerPos &GetStartIntegerPos() const { return m_startIntegerPos; }
    const WorldIntegerPos &GetDestIntegerPos() const { return m_destIntegerPos; }
    const NavTrianglePtr &GetStartTrianglePtr() const { return m_startTrianglePtr; }
    const NavTrianglePtr &GetArrivalTrianglePtr() const { return m_arrivalTrianglePtr; }
    QueryDynamicOutput *GetDynamicOutput() const { return m_dynamicOutput.Get(); }

    // Inputs a caller may set between Initialize and performing.
    void SetStartTrianglePtr(const NavTrianglePtr &triangle) { m_startTrianglePtr = triangle; }
    // A mode past the margin table is refused with an error; the previous mode stays.
    void SetMarginMode(u32 mode);
    void SetDynamicOutputMode(u32 mode) { m_dynamicOutputMode = mode; }
    void SetComputeCostMode(u32 mode) { m_computeCostMode = mode; }
    // Integer positions a caller already holds are kept when performing; Initialize unsets them.
    void SetStartIntegerPos(const WorldIntegerPos &pos) { m_startIntegerPos = pos; }
    void SetDestIntegerPos(const WorldIntegerPos &pos) { m_destIntegerPos = pos; }
    // The block the walk refills in place when it is big enough; the block held before loses this
    // query's reference.
    void SetDynamicOutput(QueryDynamicOutput *output) { m_dynamicOutput = output; }
    u32 GetMarginMode() const { return m_marginMode; }
    u32 GetDynamicOutputMode() const { return m_dynamicOutputMode; }
    u32 GetComputeCostMode() const { return m_computeCostMode; }

protected:
    // The last step of a walk that reached the destination's triangle through `arrival` (any
    // half-edge of it).
    void SetArrivalResult(const NavHalfEdgeRawPtr &arrival, RayOpenSubsegments &open,
                          QueryDynamicOutputCollector &collector);
    // Runs only on an initialised, not yet performed query; null working memory stands for the
    // database's. Defined in raycangoqueryimpl.h, instantiated once per traverse logic.
    template <typename TraverseLogic>
    void PerformQueryWith(WorkingMemory *workingMemory, RayCanGoMarginSide marginSide);

    WorldIntegerPos m_startIntegerPos;
    WorldIntegerPos m_destIntegerPos;
    Vec3f m_startPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_destPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_startTrianglePtr;
    NavTrianglePtr m_arrivalTrianglePtr;
    u32 m_result = RayCanGoQueryResult_NotInitialized;
    u32 m_computeCostMode = 0;
    float m_cost = 0.0f;
    u32 m_marginMode = 0;
    u32 m_dynamicOutputMode = 0;
    Ptr<QueryDynamicOutput> m_dynamicOutput;
};

// The ray-can-go query of one traverse logic.
template <typename TraverseLogic = DefaultTraverseLogic>
class RayCanGoQuery final
    : public TraverseLogicQuery<BaseRayCanGoQuery, TraverseLogic, RayCanGoMarginSide::Exit> {};

extern template void BaseRayCanGoQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *,
                                                                               RayCanGoMarginSide);

} // namespace Ostra
