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

// The stretch of a followed path validated against the current mesh and graphs, from a lower to
// an upper bound, cut into path events. Where the bounds go and the validity status values are
// decided by the path follower; this builds the events between bounds already placed.
class PathValidityInterval {
public:
    static constexpr i32 ValidityStatus_NotComputed = 0;
    static constexpr i32 ValidityStatus_PositionFailed = 4; // the bot's own position failed

    void Clear();
    void ClearEventsAndBounds();

    // 1 when the events from the lower to the upper bound are built, 0 when a navmesh check
    // failed (the events built so far stay).
    i32 BuildEventsFromLowerToUpperBound(Path *path);
    UpperBoundType GetUpperBoundType() const;

    // Before an event with `next` as the NavTag that follows: drops a pending type-6 node event
    // whose NavTag equals it, so that a node keeps an event only where something happens.
    void MergeIfPending(const PathEventNavTag &next);

    static PathEventType ComputeLowerBoundEventType(const Path *path, const PositionOnPath &position);
    static PathEventType ComputeEventTypeAtEndOfNavMeshEdge(const Path *path, u32 edge);

    PathEventList m_eventList;
    PositionOnPath m_upperBound;
    PositionOnPath m_lowerBound;
    NavTrianglePtr m_upperBoundTriangle;
    NavTrianglePtr m_lowerBoundTriangle;
    i32 m_validityStatus = ValidityStatus_NotComputed;
    bool m_mergePending = false;
    bool m_pathHasChannel = false;

private:
    PathEvent *AddEventOnNode(Path *path, u32 node, PathEventType type);
    void AddEventAfterOutsideToNavMeshEdge(Path *path, u32 edge);
    void AddEventAfterNavGraphEdge(Path *path, u32 edge);
    void AddEventAfterEdgeLeavingNavMesh(Path *path, u32 edge);
    void AddEventAtEndOfNavMeshEdge(Path *path, u32 edge, PathEventType type,
                                    const QueryDynamicOutput *stretches);
    void AddNavTagSwitchEvents(Path *path, u32 edge, const QueryDynamicOutput *stretches);
};

} // namespace Ostra
