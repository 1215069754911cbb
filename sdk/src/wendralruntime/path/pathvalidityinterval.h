#pragma once

#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/path/patheventlist.h"

namespace Ostra {

class QueryDynamicOutput;

// What the validity interval says about its upper bound.
enum UpperBoundType : u32 {
    UpperBoundType_PathEnd = 0,      // the last event is on the path's last node
    UpperBoundType_Final = 1,        // validation stopped before the path's end
    UpperBoundType_NoUpperBound = 2, // the interval failed or holds no event
    UpperBoundType_Extendable = 3,   // the validated stretch can still grow
    UpperBoundType_NotComputed = 4,
};

// How far a live path is known to be valid.
enum PathValidityStatus : i32 {
    PathValidityStatus_NotComputed = 0,
    PathValidityStatus_ValidUpToPathEnd = 1,
    PathValidityStatus_ToBeRecomputed = 2, // around the bot's progress, at its next update
    PathValidityStatus_Extendable = 3,     // valid; more path ahead may still be checked
    PathValidityStatus_PositionFailed = 4, // the position itself failed; events cleared
    PathValidityStatus_BackwardFailed = 5, // valid, the backward check met an obstacle
    PathValidityStatus_ValidUpToPathEndAfterBackwardFailure = 6,
    PathValidityStatus_ForwardFailed = 7,
    PathValidityStatus_ForwardFailedAfterBackwardFailure = 8,
};

// The stretch of a followed path validated against the current mesh and graphs, from a lower to
// an upper bound, cut into path events. The checks that move the bounds are templates over the
// traverse logic (pathvalidityintervalimpl.h), compiled once per logic.
class PathValidityInterval {
public:
    void Clear();
    void ClearEventsAndBounds();

    // 1 when the events from the lower to the upper bound are built, 0 when a navmesh check
    // failed (the events built so far stay).
    i32 BuildEventsFromLowerToUpperBound(Path *path);
    UpperBoundType GetUpperBoundType() const;

    // Before an event with `next` as the NavTag that follows: drops a pending type-6 node event
    // whose NavTag equals it, so that a node keeps an event only where something happens.
    // True when it dropped the event.
    bool MergeIfPending(const PathEventNavTag &next);

    static PathEventType ComputeLowerBoundEventType(const Path *path, const PositionOnPath &position);
    static PathEventType ComputeEventTypeAtEndOfNavMeshEdge(const Path *path, u32 edge);

    // A new interval around a position, extended over the given distances (0: to the path's end).
    template <typename TraverseLogic>
    bool ComputeAroundPosition(Path *path, void *traverseLogicData, const PositionOnPath &position,
                               float backwardDistance, float forwardDistance);
    template <typename TraverseLogic>
    bool ExtendBackward(Path *path, void *traverseLogicData, float distance);
    // merged: an event the extension began with was folded into the previous last event.
    template <typename TraverseLogic>
    bool ExtendForward(Path *path, void *traverseLogicData, bool &merged, float distance);
    template <typename TraverseLogic>
    bool ValidateNextEdge(Path *path, void *traverseLogicData, bool &merged);
    template <typename TraverseLogic> bool ValidatePreviousEdge(Path *path, void *traverseLogicData);
    template <typename TraverseLogic> void OnBackwardCheckFailed(Path *path, void *traverseLogicData);
    template <typename TraverseLogic> void OnForwardCheckFailed(Path *path, void *traverseLogicData);
    // The corridor around edge e must lie on traversable mesh; crossed: the triangles the edge's
    // segment query went through, which seed the test.
    template <typename TraverseLogic>
    bool CheckChannelSectionOfEdge(void *traverseLogicData, Path *path, u32 edge,
                                   const QueryDynamicOutput *crossed);
    void AddNavMeshEdgeEvents(Path *path, u32 edge, const QueryDynamicOutput *stretches, bool &merged);

    PathEventList m_eventList;
    PositionOnPath m_upperBound;
    PositionOnPath m_lowerBound;
    NavTrianglePtr m_upperBoundTriangle;
    NavTrianglePtr m_lowerBoundTriangle;
    i32 m_validityStatus = PathValidityStatus_NotComputed;
    bool m_mergePending = false;
    bool m_pathHasChannel = false;

private:
    PathEvent *AddEventOnNode(Path *path, u32 node, PathEventType type);
    void AddEventAfterOutsideToNavMeshEdge(Path *path, u32 edge);
    void AddEventAfterNavGraphEdge(Path *path, u32 edge);
    void AddEventAfterEdgeLeavingNavMesh(Path *path, u32 edge);
    // Both true when they merged the pending event away.
    bool AddEventAtEndOfNavMeshEdge(Path *path, u32 edge, PathEventType type,
                                    const QueryDynamicOutput *stretches);
    bool AddNavTagSwitchEvents(Path *path, u32 edge, const QueryDynamicOutput *stretches);
    // The status after the forward check reached the path's end.
    void OnPathEndReached();
    // Status 4, events and bounds cleared.
    bool Invalidate();
};

} // namespace Ostra
