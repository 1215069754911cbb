#pragma once

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/database/pooledlist.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

class DisplayListScope;
class NavCell;
class VisualDebugServer;
struct DynamicNavMeshContext;
class TagVolume;

enum DynamicNavMeshQueryResult : u32 {
    DynamicNavMeshQueryResult_NotInitialized = 0,
    DynamicNavMeshQueryResult_NotProcessed = 1,
    // While the query runs, its result names the next step.
    DynamicNavMeshQueryResult_PrepareFloor = 2,
    DynamicNavMeshQueryResult_ExtractNavTags = 3,
    DynamicNavMeshQueryResult_ExtractTagVolumeEdges = 4,
    DynamicNavMeshQueryResult_ExtractFloorEdges = 5,
    DynamicNavMeshQueryResult_IntersectEdges = 6,
    DynamicNavMeshQueryResult_SortEdges = 7,
    DynamicNavMeshQueryResult_Sweepline = 8,
    DynamicNavMeshQueryResult_SortClassifiedEdges = 9,
    DynamicNavMeshQueryResult_StartPolygonBuilding = 10,
    DynamicNavMeshQueryResult_ContinuePolygonBuilding = 11,
    DynamicNavMeshQueryResult_StartTriangulation = 12,
    DynamicNavMeshQueryResult_ContinueTriangulation = 13,
    DynamicNavMeshQueryResult_BuildDynamicFloor = 14,
    DynamicNavMeshQueryResult_ComputeAltitudes = 15,
    DynamicNavMeshQueryResult_BuildFloorBlob = 16,
    // From here on the query has ended.
    DynamicNavMeshQueryResult_LackOfWorkingMemory = 18,
    DynamicNavMeshQueryResult_IntersectionComputationError = 19,
    DynamicNavMeshQueryResult_SweeplineComputationError = 20,
    DynamicNavMeshQueryResult_PolygonComputationError = 21,
    DynamicNavMeshQueryResult_TriangulationComputationError = 22,
    DynamicNavMeshQueryResult_AltitudeComputationError = 23,
    DynamicNavMeshQueryResult_DynamicFloorTooBig = 24,
    DynamicNavMeshQueryResult_Success = 26,
};

// Milliseconds spent per stage, summed over the query's steps.
struct DynamicNavMeshQueryStats {
    float m_inputDataExtraction = 0.0f;
    float m_edgeIntersectTime = 0.0f;
    float m_sweeplineTime = 0.0f;
    float m_polygonBuildingTime = 0.0f;
    float m_triangulatorInputConversion = 0.0f;
    float m_triangulationTime = 0.0f;
    float m_delaunayisation = 0.0f;
    float m_triangulatorOutputConversionTime = 0.0f;
    float m_navFloorBuilding = 0.0f;
    float m_edgeTypeFixing = 0.0f;
    float m_altitudeComputationTime = 0.0f; // the four below are parts of it
    float m_pixelBoxAndFloatComputation = 0.0f;
    float m_staticVertexBrowse = 0.0f;
    float m_isInsideTriangleTest = 0.0f;
    float m_edgeCaseResolution = 0.0f;
    float m_blobBuilding = 0.0f;
    float m_totalQueryTime = 0.0f;
    i32 m_inputEdgeCount = 0;

    static constexpr u32 TimeCount = 16;
    // The times in their order.
    static float DynamicNavMeshQueryStats::*const Times[TimeCount];
    // Milliseconds since a raw tick count.
    static float ElapsedMs(i64 sinceRawTicks);

    // At information level: a title, one line per time with its share of the total, the input edge
    // count and the total.
    void Print() const;
    void PrintTotal() const;
    // One float statistic per time, then the edge count and the total, in the group.
    void SendToVisualDebug(VisualDebugServer &server, const char *statGroup) const;
};

// Rebuilds the floors of one NavCell around the tag volumes that cover it. While initialised the
// NavCell holds a count of the query and the query points back at it, so that the rebuilt floors
// stay readable (NavCell::GetNavFloorBlob) until the cell grid puts them in place.
//
// The rebuild cuts every floor that a tag volume touches along the volumes' footprints, drops the
// regions of exclusive NavTags, triangulates what remains and writes each such floor a new blob. Each
// ProcessAPI call runs one step, the one its result names, so that a queue spreads a cell's rebuild
// over frames within its budget; polygon tracing and ear clipping pause inside their step and go on
// at the next call. Between calls the state lives in the working memory's context.
class DynamicNavMeshQuery : public IQuery {
public:
    using TagVolumeList = Array<Ptr<TagVolume>>;

    ~DynamicNavMeshQuery() override;
    u32 GetType() const override { return QueryType_DynamicNavMesh; }
    void ProcessAPI(WorkingMemory *workingMemory) override;
    // A queue drops the query in progress: the cell is unlinked and the context released.
    void CancelProcessing(WorkingMemory *workingMemory) override;

    void BindToDatabase(Database *database) { BindToDatabaseBase(database); }
    // Links the query to the NavCell (an earlier link of either is dropped first), keeps both lists,
    // empties the results; result 1.
    void Initialize(NavCell *navCell, PooledList<TagVolume *> *cellTagVolumes,
                    const TagVolumeList *extraTagVolumes);
    // Drops the link on both sides; a NavCell that does not point back is reported and left alone.
    void UnlinkFromNavCell();
    // The tag volumes the rebuild takes: those registered in the cell, except the ones being
    // de-integrated, then the extra ones whose extent in the database covers the cell.
    void CollectTagVolumes(Array<TagVolume *> &volumes) const;

    NavCell *GetNavCell() const { return m_navCell; }
    PooledList<TagVolume *> *GetCellTagVolumes() const { return m_cellTagVolumes; }
    const TagVolumeList *GetExtraTagVolumes() const { return m_extraTagVolumes; }
    u32 GetResult() const { return m_result; }
    // 24 (a floor too big for its blob) is not among them: the floors finished before keep their
    // new blobs, that one its generated blob.
    bool HasFailed() const {
        return m_result >= DynamicNavMeshQueryResult_LackOfWorkingMemory &&
               m_result <= DynamicNavMeshQueryResult_AltitudeComputationError;
    }
    // The blob of the floor's rebuilt version; null where the floor keeps its generated blob.
    BlobHandler *GetResultFloor(u32 floorIdx) const {
        return floorIdx < m_results.GetSize() ? m_results[floorIdx].Get() : nullptr;
    }
    bool HasResults() const { return !m_results.IsEmpty(); }
    void ClearResults() { m_results.ClearAndRelease(); }

    // One entry per floor of the NavCell once rebuilt (null where the floor keeps its generated
    // blob); empty when nothing was rebuilt.
    Array<Ptr<BlobHandler>> m_results;
    // Where the rebuild draws its intermediate stages, by stage: 0 tag volume slicing, 1 edge
    // intersection, 2 sweep line, 3 polygon building input, 4 its polygons, 5 triangulation. Owned
    // by the update manager, which gives them only while its visual debug is on.
    Array<DisplayListScope *> m_mergerDisplayLists;
    enum DisplayStage : u32 {
        DisplayStage_Slicing = 0,
        DisplayStage_Intersection = 1,
        DisplayStage_Sweepline = 2,
        DisplayStage_PolygonInput = 3,
        DisplayStage_Polygons = 4,
        DisplayStage_Triangulation = 5,
    };
    // The stage's list; null when the update manager gave none.
    DisplayListScope *GetStageDisplayList(DisplayStage stage) const {
        return stage < m_mergerDisplayLists.GetSize() ? m_mergerDisplayLists[stage] : nullptr;
    }
    DynamicNavMeshQueryStats m_stats;

    // The floor assembly, on the context's triangulation outputs in output order. BuildDynamicFloor
    // merges them into the context's floor and types its border (false: out of memory, result 18);
    // ComputeAltitudes takes every vertex's altitude from the static floor (false: out of memory,
    // 18, or a vertex no source gives one, 23); BuildFloorBlob writes the floor's blob into the
    // result slot of the context's floor index.
    bool BuildDynamicFloor(DynamicNavMeshContext &context);
    bool FixEdgeTypes(DynamicNavMeshContext &context);
    bool ComputeAltitudes(DynamicNavMeshContext &context);
    bool BuildFloorBlob(DynamicNavMeshContext &context);

    // The result ends the query: not initialised, done or failed.
    bool HasEnded() const {
        return m_result == DynamicNavMeshQueryResult_NotInitialized ||
               m_result > DynamicNavMeshQueryResult_BuildFloorBlob;
    }

protected:
    // The step the result names; it sets the next step's result, or the final one.
    virtual void ProcessStep(WorkingMemory *workingMemory);

    u32 m_result = DynamicNavMeshQueryResult_NotInitialized;

private:
    void StepNotProcessed(DynamicNavMeshContext &context, WorkingMemory *workingMemory);
    void StepPrepareFloor(DynamicNavMeshContext &context);
    void StepExtractNavTags(DynamicNavMeshContext &context);
    void StepExtractTagVolumeEdges(DynamicNavMeshContext &context, WorkingMemory *workingMemory);
    void StepExtractFloorEdges(DynamicNavMeshContext &context, WorkingMemory *workingMemory);
    void StepIntersectEdges(DynamicNavMeshContext &context, WorkingMemory *workingMemory);
    void StepSortEdges(DynamicNavMeshContext &context);
    void StepSweepline(DynamicNavMeshContext &context);
    void StepSortClassifiedEdges(DynamicNavMeshContext &context);
    void StepStartPolygonBuilding(DynamicNavMeshContext &context);
    void StepContinuePolygonBuilding(DynamicNavMeshContext &context);
    void StepStartTriangulation(DynamicNavMeshContext &context);
    void StepContinueTriangulation(DynamicNavMeshContext &context);
    void StepBuildDynamicFloor(DynamicNavMeshContext &context);
    // The next floor, or done after the last.
    void GoToNextFloor(DynamicNavMeshContext &context);
    // The triangulation's first polygon once every region has its polygons.
    void FinishPolygonBuilding(DynamicNavMeshContext &context);
    // Past the regions without a polygon left: the next polygon's step, or the floor's assembly.
    void GoToNextPolygon(DynamicNavMeshContext &context);
    // The working memory's context, when it holds this query's state.
    void ReleaseContext(WorkingMemory *workingMemory) const;
    // The cell's lower corner, where the stage drawings place the cell's coordinates.
    CoordPos GetCellOriginInPixels() const;
    Vec2f GetCellOriginInMetres() const;

    NavCell *m_navCell = nullptr;
    PooledList<TagVolume *> *m_cellTagVolumes = nullptr;
    const TagVolumeList *m_extraTagVolumes = nullptr;
    bool m_reportedSlicingFailure = false; // said once a query
};

// Makes a database's dynamic navigation-mesh queries.
class DynamicNavMeshQueryFactory {
public:
    virtual ~DynamicNavMeshQueryFactory() = default;
    // A new query (count 1) or null.
    virtual DynamicNavMeshQuery *CreateDynamicNavMeshQuery() = 0;
};

} // namespace Ostra
