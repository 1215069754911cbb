#pragma once

#include "wendralruntime/math/box3f.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navgraph/navgraphedgerawptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

namespace Ostra {

class NavFloor;
class NavGraph;
class SpatializedPoint;
class SpatializedPointCollectorContext;

enum SpatializedPointCollectorInAABBQueryResult : u32 {
    SpatializedPointCollectorInAABBQueryResult_NotInitialized = 0,
    SpatializedPointCollectorInAABBQueryResult_NotProcessed = 1,
    SpatializedPointCollectorInAABBQueryResult_NoStartTriangle = 2,
    SpatializedPointCollectorInAABBQueryResult_LackOfWorkingMemory = 3,
    SpatializedPointCollectorInAABBQueryResult_Done = 4,
};

// The box of a collector in 64-bit integer coordinates, bounds included.
struct IntegerBox64 {
    i64 m_minX = 0x7fffffffffffffffll;
    i64 m_minY = 0x7fffffffffffffffll;
    i64 m_maxX = i64(0x8000000000000001ull);
    i64 m_maxY = i64(0x8000000000000001ull);
};

// Gathers the spatialized points inside a box around a centre that can be reached from the
// centre's floor: a breadth-first walk over linked floors and nav-graph edges that touch the box,
// collecting the points listed by each floor reached. The walk with a point filter is
// SpatializedPointCollectorInAABBQuery's.
class BaseSpatializedPointCollectorInAABBQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_SpatializedPointCollectorInAABB;
    // Whether the filter keeps a point inside the box.
    using PointAcceptor = bool (*)(void *filter, SpatializedPoint &point);

    BaseSpatializedPointCollectorInAABBQuery();
    ~BaseSpatializedPointCollectorInAABBQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with a part outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    void BindToDatabase(Database *database);
    // The extent box holds the distances from the centre towards -x, -y, -z (min) and +x, +y, +z
    // (max); each one below 0 is reported, and the query still runs with it.
    void Initialize(const Vec3f &center, const Box3f &extentBox);

    void SetCenterTrianglePtr(const NavTrianglePtr &triangle) { m_centerTrianglePtr = triangle; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetCenter() const { return m_center; }
    const Box3f &GetExtentBox() const { return m_extentBox; }
    const IntegerBox64 &GetIntegerBox() const { return m_integerBox; }
    NavTrianglePtr &GetCenterTrianglePtr() { return m_centerTrianglePtr; }
    QueryDynamicOutput *GetDynamicOutput() const { return m_dynamicOutput.Get(); }
    // The block the next run fills in place when it is big enough (Initialize lets go of it).
    void SetDynamicOutput(QueryDynamicOutput *output) { m_dynamicOutput = output; }

    // The walk set-up: the centre's triangle, the integer and cell boxes, the context, and the
    // centre's floor queued. False, with the result set, when there is nothing to walk.
    bool SetupTraversal(WorkingMemory *workingMemory);
    bool VisitFloor(SpatializedPointCollectorContext &context, NavFloor *floor);
    bool VisitGraphEdge(SpatializedPointCollectorContext &context, const NavGraphEdgeRawPtr &edge);
    bool VisitFloorNeighbours(SpatializedPointCollectorContext &context, NavFloor *floor);
    bool VisitFloorGraphEdges(SpatializedPointCollectorContext &context, NavFloor *floor);
    bool VisitEdgeEndFloor(SpatializedPointCollectorContext &context, const NavGraphEdgeRawPtr &edge);
    bool VisitEdgeNextEdges(SpatializedPointCollectorContext &context, const NavGraphEdgeRawPtr &edge);
    bool IsFloorInBox(const SpatializedPointCollectorContext &context, const NavFloor *floor) const;
    bool IsGraphEdgeInBox(const NavGraphEdgeRawPtr &edge) const;
    bool IsPositionInBox(const Vec3f &position) const;
    bool IsPointInBox(const SpatializedPoint &point) const;

protected:
    // The walk with a point filter; null working memory stands for the database's.
    void PerformQueryWith(WorkingMemory *workingMemory, PointAcceptor accept, void *filter);

    IntegerBox64 m_integerBox;
    Box3f m_extentBox;
    WorldIntegerPos m_centerIntegerPos;
    Vec3f m_center{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_centerTrianglePtr;
    u32 m_result = SpatializedPointCollectorInAABBQueryResult_NotInitialized;
    Ptr<QueryDynamicOutput> m_dynamicOutput;

private:
    // The floor and the edge joined the walk unless already visited or outside the box.
    bool VisitFloorIfNew(SpatializedPointCollectorContext &context, NavFloor *floor);
    bool VisitGraphEdgeIfNew(SpatializedPointCollectorContext &context, const NavGraphEdgeRawPtr &edge);
    // Every edge leaving the vertex.
    bool VisitVertexEdges(SpatializedPointCollectorContext &context, NavGraph *graph, u32 vertexIdx);

    // Why the last visit failed: only a lack of memory ends the walk with result 3.
    bool m_lackOfMemory = false;
};

} // namespace Ostra
