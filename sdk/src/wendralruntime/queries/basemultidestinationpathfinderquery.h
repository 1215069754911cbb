// Development build only: the abstract-graph generator's search from one start to many
// destinations.
#pragma once

#if defined(WENDRAL_DEV)

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navgraph/navgraphptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/querysystem/iquery.h"
#include "wendralruntime/visualdebug/cellboxfilter.h"

#include <cfloat>

namespace Ostra {

enum MultiDestinationPathFinderResult : u32 {
    MultiDestinationPathFinderResult_NotInitialized = 0,
    MultiDestinationPathFinderResult_NotProcessed = 1,
    MultiDestinationPathFinderResult_Propagating = 2,
    MultiDestinationPathFinderResult_DestinationChosen = 3,
    MultiDestinationPathFinderResult_StraightPath = 4,
    MultiDestinationPathFinderResult_WalkingBack = 5,
    MultiDestinationPathFinderResult_MakingRawPath = 6,
    MultiDestinationPathFinderResult_RefinerSetUp = 7,
    MultiDestinationPathFinderResult_RefiningNodes = 8,
    MultiDestinationPathFinderResult_Refining = 9,
    MultiDestinationPathFinderResult_ClamperSetUp = 10,
    MultiDestinationPathFinderResult_Clamping = 11,
    MultiDestinationPathFinderResult_PathReady = 12,
    MultiDestinationPathFinderResult_ChannelSetUp = 13,
    MultiDestinationPathFinderResult_ComputingChannel = 14,
    MultiDestinationPathFinderResult_StartOutside = 15,
    MultiDestinationPathFinderResult_StartNavTagForbidden = 16,
    MultiDestinationPathFinderResult_NoDestinationLocated = 17,
    MultiDestinationPathFinderResult_AllDestinationsAtStart = 18,
    MultiDestinationPathFinderResult_NoDestinationReached = 19,
    MultiDestinationPathFinderResult_NavDataChanged = 20,
    MultiDestinationPathFinderResult_LackOfWorkingMemory = 21,
    MultiDestinationPathFinderResult_ComputationError = 22,
    MultiDestinationPathFinderResult_ChannelConfigError = 23,
    MultiDestinationPathFinderResult_ChannelComputationError = 24,
    MultiDestinationPathFinderResult_Canceled = 25,
    MultiDestinationPathFinderResult_Done = 26,
};

enum MultiDestinationStatus : u32 {
    MultiDestinationStatus_Pending = 1,
    MultiDestinationStatus_ReachedInStraightLine = 27,
    MultiDestinationStatus_BuildingPath = 28,
    MultiDestinationStatus_Outside = 29,
    MultiDestinationStatus_NavTagForbidden = 30,
    MultiDestinationStatus_NotReached = 31,
    MultiDestinationStatus_AtStart = 32,
    MultiDestinationStatus_Finished = 33,
};

// Computation mode bits; 0 builds the path of the nearest reached destination only.
enum MultiDestinationComputationMode : u32 {
    MultiDestinationMode_NearestPath = 0,
    MultiDestinationMode_Costs = 1,
    MultiDestinationMode_RawPaths = 2,
    MultiDestinationMode_FullPaths = 4,
};

// A start or a destination: where it is asked for, optionally what it lies on, and where the
// search took it (filled by the query).
struct MultiDestinationPathFinderEnd {
    Vec3f m_inputPos{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_trianglePtr;
    NavGraphEdgePtr m_navGraphEdgePtr[2]; // the start's first one only; not read for destinations
    NavGraphVertexPtr m_navGraphVertexPtr;
    Vec3f m_usedPos{FLT_MAX, FLT_MAX, FLT_MAX};

    MultiDestinationPathFinderEnd() = default;
    explicit MultiDestinationPathFinderEnd(const Vec3f &position) : m_inputPos(position) {}
    void Reset() { *this = MultiDestinationPathFinderEnd(); }
};

// The settings, inputs and per-destination outputs of the search towards many destinations; the
// search itself is MultiDestinationPathFinderQuery's.
//
// Costs: a destination reached by the propagation costs what its search node cost when the
// propagation stopped. The propagation stops once every pending destination has been reached at
// least once, so a destination still waiting on the open list then keeps the cost it had at that
// moment, which can exceed its cheapest cost. The abstract-graph generator relies on this.
class BaseMultiDestinationPathFinderQuery : public IQuery {
public:
    static constexpr u32 Type = QueryType_MultiDestinationPathFinder;

    BaseMultiDestinationPathFinderQuery();
    ~BaseMultiDestinationPathFinderQuery() override;
    u32 GetType() const override { return Type; }
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override {
        handler.Reset();
        return handler;
    }
    void BuildQueryBlob(BlobHandler *) override {}
    void InitFromQueryBlob(World *, const void *, u32) override {}

    void BindToDatabase(Database *database);
    void Initialize(const MultiDestinationPathFinderEnd &start);
    // Only before the first processing call.
    void AddDestination(const MultiDestinationPathFinderEnd &destination);

    u32 GetResult() const { return m_result; }
    u32 GetProcessingCallCount() const { return m_processingCallCount; }
    const MultiDestinationPathFinderEnd &GetStart() const { return m_start; }
    u32 GetDestinationCount() const { return u32(m_destinations.GetSize()); }
    const MultiDestinationPathFinderEnd &GetDestination(u32 d) const { return m_destinations[d]; }
    u32 GetDestinationStatus(u32 d) const { return m_statuses[d]; }
    // FLT_MAX for a destination without one.
    float GetDestinationCost(u32 d) const { return d < m_costs.GetSize() ? m_costs[d] : FLT_MAX; }
    Path *GetPath(u32 d) const { return d < m_paths.GetSize() ? m_paths[d].Get() : nullptr; }
    Path *GetAbstractPath(u32 d) const {
        return d < m_abstractPaths.GetSize() ? m_abstractPaths[d].Get() : nullptr;
    }
    Path *GetRawPath(u32 d) const { return d < m_rawPaths.GetSize() ? m_rawPaths[d].Get() : nullptr; }
    CellBoxFilter *GetCellFilter() const { return m_cellFilter.Get(); }
    void SetCellFilter(CellBoxFilter *filter) { m_cellFilter = filter; }
    bool WasStartMovedInside() const { return m_startMovedInside != 0; }
    static bool AreChannelSettingsValid(const float (&settings)[6]);

    // Settings.
    u32 m_computationMode = 0; // set by the caller
    u32 m_abstractGraphTraversalMode = PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS;
    u32 m_tryStraightLinesFirst = 0;
    u32 m_channelComputationMode = 0;
    float m_channelConfig[6] = {ChannelComputerConfig::Defaults[0], ChannelComputerConfig::Defaults[1],
                                ChannelComputerConfig::Defaults[2], ChannelComputerConfig::Defaults[3],
                                ChannelComputerConfig::Defaults[4], ChannelComputerConfig::Defaults[5]};
    u32 m_propagationVisitsPerStep = 30;
    u32 m_refiningStepsPerStep = 15;
    u32 m_clampingStepsPerStep = 100;
    float m_startInsidePosDistance = 1.5f;
    float m_destInsidePosDistance = 1.5f;
    u8 m_debugDisplay = 0;
    PathRefinerConfig m_refinerConfig;

protected:
    // Drops the user's cell filter and bounds the propagation by the database's cell box or, when
    // abstract graphs cover the start and every located destination, by theirs.
    void SetupAbstractGraphPropagation();
    void ClearOutputs();

    u32 m_result = MultiDestinationPathFinderResult_NotInitialized;
    u32 m_processingCallCount = 0;
    MultiDestinationPathFinderEnd m_start;
    u8 m_startMovedInside = 0;
    Array<MultiDestinationPathFinderEnd> m_destinations;
    Array<u32> m_statuses;
    Array<float> m_costs;
    Array<Ptr<Path>> m_paths;
    Array<Ptr<Path>> m_abstractPaths;
    Array<Ptr<Path>> m_rawPaths;
    u32 m_currentDestination = 0xFFFFFFFF;
    CellBox m_propagationCellBox;
    Array<CellBox> m_extraCellBoxes;
    u32 m_boundedByAbstractGraphs = 0;
    Ptr<CellBoxFilter> m_cellFilter;
    u32 m_lastDatabaseChangeIdx = 0;
    u32 m_lastDatabaseChangeIdx2 = 0;
};

} // namespace Ostra

#endif
