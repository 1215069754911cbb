#pragma once

#include "wendralruntime/navgraph/navgraphptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/utils/astarnode.h"
#include "wendralruntime/queries/utils/pathfinderconfig.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/visualdebug/cellboxfilter.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

class DisplayListScope;

enum AStarQueryResult : u32 {
    AStarQueryResult_NotInitialized = 0,
    AStarQueryResult_NotProcessed = 1,
    AStarQueryResult_Propagating = 2,
    AStarQueryResult_ComputingRawPathPositions = 3,
    AStarQueryResult_SettingUpRefiner = 4,
    AStarQueryResult_StartingRefiner = 5,
    AStarQueryResult_RefiningFirstPass = 6,
    AStarQueryResult_RefiningSecondPass = 7,
    AStarQueryResult_SettingUpClamper = 8,
    AStarQueryResult_Clamping = 9,
    AStarQueryResult_BuildingPath = 10,
    AStarQueryResult_Unused11 = 11,
    AStarQueryResult_ComputingChannel = 12,
    AStarQueryResult_StartOutside = 13,
    AStarQueryResult_StartNavTagForbidden = 14,
    AStarQueryResult_EndOutside = 15,
    AStarQueryResult_EndNavTagForbidden = 16,
    AStarQueryResult_PathNotFound = 17,
    AStarQueryResult_NavDataChanged = 18,
    AStarQueryResult_LackOfWorkingMemory = 19,
    AStarQueryResult_ComputationError = 20,
    AStarQueryResult_ChannelConfigError = 21,
    AStarQueryResult_ChannelComputationError = 22,
    AStarQueryResult_Canceled = 23,
    AStarQueryResult_StartEqualsDest = 24,
    AStarQueryResult_PathFound = 25,
};

// The coarse outcome every path finder reports alike.
enum PathFinderResult : u32 {
    PathFinderResult_NotInitialized = 0,
    PathFinderResult_NotProcessed = 1,
    PathFinderResult_Processing = 2,
    PathFinderResult_PathFound = 3,
    PathFinderResult_Failure = 4,
    PathFinderResult_NavDataChanged = 5, // worth retrying
};

enum PathFinderAbstractGraphTraversalMode : u32 {
    PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS = 0,
    PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS = 1,
};

struct PathRefinerConfig {
    float m_first = 0.1f;
    float m_second = 0.1f;
    float m_maxAngleDegrees = 170.0f;
    float m_cosMaxAngle = 0.0f; // computed when refining starts
};

// The path finder from a start to a destination over one database: settings with their
// defaults, the result code, binding and initialisation, the abstract-graph bounds of the search,
// its record for the visual debugger and the raw path pass. The search itself runs in the
// traverse-logic instances, spread over many ProcessAPI calls.
class BaseAStarQuery : public IQuery {
public:
    static constexpr u32 Type = QueryType_AStar;

    BaseAStarQuery();
    ~BaseAStarQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    // Result 23; the search data held in that working memory (null: the database's) is released.
    virtual void Cancel(WorkingMemory *workingMemory);
    // A queue cancelling the search in progress: its data goes back to the queue's memory.
    void CancelProcessing(WorkingMemory *workingMemory) override { Cancel(workingMemory); }
    virtual const Vec3f &GetDestination() const { return m_destPos3f; }
    virtual void GetResultText(String &text) const;
    // With result 17: the start, the destination and the propagation box around them.
    virtual void DisplayFailure(DisplayListScope &scope) const;
    virtual PathFinderResult GetResultCategory() const { return GetResultCategory(m_result); }

    static const char *GetResultText(u32 result);
    static PathFinderResult GetResultCategory(u32 result);

    void BindToDatabase(Database *database);
    void Initialize(const Vec3f &start, const Vec3f &dest);

    // Called before propagating: the cell box and cell filter the search may enter, from the
    // abstract graphs under start and destination when they cover both.
    void SetupAbstractGraphPropagation();
    // One call of the raw path stage: from the context's cursor towards the start, at most 200
    // nodes get their position (half-edge nodes the middle of their half-edge). The stage is over
    // when the cursor is 0.
    void ComputeRawPathPositions(WorkingMemory *workingMemory);
    static constexpr u32 RawPathNodesPerCall = 200;

    u32 GetResult() const { return m_result; }
    void SetResult(u32 result) { m_result = result; }
    const Vec3f &GetStartPos() const { return m_startPos3f; }
    const Vec3f &GetDestPos() const { return m_destPos3f; }
    // Where the search starts and ends: the given positions, a graph vertex's, or moved inside.
    const Vec3f &GetComputedStartPos() const { return m_startInsidePos3f; }
    const Vec3f &GetComputedDestPos() const { return m_destInsidePos3f; }
    bool WasStartMovedInside() const { return m_startMovedInside != 0; }
    Path *GetPath() const { return m_path.Get(); }
    Path *GetAbstractPath() const { return m_abstractPath.Get(); }
    CellBoxFilter *GetCellFilter() const { return m_cellFilter.Get(); }
    const PathFinderConfig &GetPathFinderConfig() const { return m_config; }
    PathFinderConfig &GetPathFinderConfig() { return m_config; }
    NavTrianglePtr &GetStartTrianglePtr() { return m_startTrianglePtr; }
    NavTrianglePtr &GetDestTrianglePtr() { return m_destTrianglePtr; }
    NavGraphEdgePtr &GetStartNavGraphEdgePtr() { return m_startNavGraphEdgePtr; }
    NavGraphVertexPtr &GetStartNavGraphVertexPtr() { return m_startNavGraphVertexPtr; }
    NavGraphEdgePtr &GetDestNavGraphEdgePtr() { return m_destNavGraphEdgePtr; }
    NavGraphVertexPtr &GetDestNavGraphVertexPtr() { return m_destNavGraphVertexPtr; }
    // 1: the start (destination) graph edge may also be taken the other way.
    u32 GetStartEdgeBothDirections() const { return m_startLinkWord; }
    u32 GetDestEdgeBothDirections() const { return m_destLinkWord; }
    void SetStartEdgeBothDirections(u32 both) { m_startLinkWord = both; }
    void SetDestEdgeBothDirections(u32 both) { m_destLinkWord = both; }
    u32 GetProcessingCallCount() const { return m_processingCallCount; }
    u32 GetDatabaseUpdateStampAtStart() const { return m_databaseUpdateStampAtStart; }

    // Settings.
    u32 m_channelComputationMode = 0;
    float m_channelConfig[6] = {ChannelComputerConfig::Defaults[0], ChannelComputerConfig::Defaults[1],
                                ChannelComputerConfig::Defaults[2], ChannelComputerConfig::Defaults[3],
                                ChannelComputerConfig::Defaults[4], ChannelComputerConfig::Defaults[5]};
    u8 m_debugDisplay = 0;
    u32 m_tryCanGoFirst = 0;
    PathRefinerConfig m_refinerConfig;
    u32 m_clampingFlags = 0xFFFFFFFF;
    u32 m_abstractGraphTraversalMode = PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS;
    float m_propagationBoxExtent = 200.0f;
    u32 m_pathTag = 0; // copied into the result paths after each call

    // Ends the run: done, and every buffer the path finder took from the working memory (null:
    // the database's) given back, except the search's while m_keepsSearch is set.
    void FinishQuery(WorkingMemory *workingMemory);

    // For a search towards many destinations, which builds each destination's path with these
    // stages: the next path ends at node `destNode` of the search held in the working memory; the
    // stages start over at the raw path positions and keep the search for the next destination.
    void AimAtSearchedNode(AstarNodeIndex destNode);
    void SetEnds(const Vec3f &startInput, const Vec3f &startUsed, const Vec3f &destInput,
                 const Vec3f &destUsed);
    void SetCellFilter(CellBoxFilter *filter) { m_cellFilter = filter; }
    u8 m_keepsSearch = 0;

protected:
    void ResetChannelAndTraversalSettings();
    void ReleaseHandles();

    u32 m_processingCallCount = 0;
    u32 m_databaseUpdateStampAtStart = 0;
    u32 m_lastDatabaseChangeIdx = 0; // the database's change counters as the last stage saw them
    u32 m_lastDatabaseChangeIdx2 = 0;
    Vec3f m_startPos3f{0.0f, 0.0f, 0.0f};
    u32 m_reserved = 0;
    Ptr<Path> m_path;
    NavTrianglePtr m_startTrianglePtr;
    NavGraphEdgePtr m_startNavGraphEdgePtr;
    u32 m_startLinkWord = 1;
    NavGraphVertexPtr m_startNavGraphVertexPtr;
    Vec3f m_destPos3f{0.0f, 0.0f, 0.0f};
    NavTrianglePtr m_destTrianglePtr;
    NavGraphEdgePtr m_destNavGraphEdgePtr;
    u32 m_destLinkWord = 1;
    NavGraphVertexPtr m_destNavGraphVertexPtr;
    Vec3f m_startInsidePos3f{0.0f, 0.0f, 0.0f};
    Vec3f m_destInsidePos3f{0.0f, 0.0f, 0.0f};
    u8 m_startMovedInside = 0;
    PathFinderConfig m_config;
    Ptr<CellBoxFilter> m_cellFilter;
    Ptr<Path> m_abstractPath;
    u32 m_result = AStarQueryResult_NotInitialized;
    AstarNodeIndex m_destNode = AstarNodeIndex_DestNode; // the search node the path ends at
};

} // namespace Ostra
