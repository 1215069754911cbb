/*
 * Maintains the events that cut the validated stretch of a followed path, along with its bounds
 * and status. BuildEventsFromLowerToUpperBound appends the lower bound's event, then walks the
 * edges in path order: navmesh edges are queried again for their NavTag stretches, the others get
 * one event at their end node. An event carries the NavTag of the interval before it, so an
 * interval is complete only once its closing event is added. m_mergePending carries state from one
 * navmesh edge to the next: it says that the last event may be dropped if the NavTag does not
 * change there.
 */
#include "wendralruntime/path/pathvalidityinterval.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/raycangoonsegmentquery.h"
#include "wendralruntime/queries/raycangoquery.h"

namespace Ostra {

namespace {

// The NavTag reference of a NavTag stretch: its triangle's floor and NavTag index.
PathEventNavTag StretchNavTag(const NavTagSubsegment &stretch) {
    PathEventNavTag ref;
    NavFloor *floor = stretch.m_triangle.GetNavFloor();
    const u32 t = stretch.m_triangle.GetTriangleIndex();
    // Without a floor, its data or a valid triangle the reference stays empty, and its GetNavTag()
    // then gives null.
    if (!floor || !floor->m_navFloorBlob || t >= floor->m_navFloorBlob->GetTriangleCount()) return ref;
    ref.m_navFloor.Set(floor);
    ref.m_navTagIdx = i32(floor->m_navFloorBlob->m_triangleNavTagIndices.GetValues()[t]);
    return ref;
}

// The NavTag reference of a path edge's nav-graph edge; a handle whose graph was unloaded is
// released first.
PathEventNavTag GraphEdgeNavTag(Path *path, u32 edge) {
    PathEventNavTag ref;
    NavGraphEdgePtr &handle = path->EdgeNavGraphEdge(edge);
    // The handle is a reference into the path, so invalidating it changes the path itself; this is
    // why the path is not const.
    if (handle.m_navGraph.Get() && !handle.m_navGraph.Get()->m_navGraphBlob) handle.Invalidate();
    if (!handle.IsValid()) return ref;
    const u32 index =
        handle.m_navGraph.Get()->GetEdgeNavTagIdx(handle.m_startVertexIndex, handle.m_neighborNumber);
    // 0xFFFFFFFF is taken as no NavTag; returning here leaves the graph unheld too.
    if (index == 0xFFFFFFFF) return ref;
    ref.m_navGraph.Set(handle.m_navGraph.Get());
    ref.m_navTagIdx = i32(index);
    return ref;
}

// The event on a node of the mesh or of a graph by the edge that follows it; undefined for edges
// that start outside.
PathEventType EventTypeBeforeEdge(PathEdgeType next) {
    switch (next) {
    case PathEdgeType_OnNavMesh:
        return PathEventType_OnNavMesh;
    case PathEdgeType_OnNavGraph:
    case PathEdgeType_FromNavGraphToOutside:
        return PathEventType_NavGraphVertex;
    case PathEdgeType_FromNavMeshToOutside:
        return PathEventType_LeaveNavMesh;
    // Also reached for OnNavGraphFromEdgeStart and AbstractGraph; ComputeLowerBoundEventType
    // handles the former itself.
    default:
        return PathEventType_Undefined;
    }
}

bool IsNavMeshEdge(const Path *path, u32 edge) {
    // The range test comes first, so an index past the last edge gives false and reads nothing.
    return edge < path->GetEdgeCount() && path->GetEdgeType(edge) == PathEdgeType_OnNavMesh;
}

} // namespace

void PathValidityInterval::Clear() {
    ClearEventsAndBounds();
    m_validityStatus = PathValidityStatus_NotComputed;
}

// The constant false lets a caller invalidate and report failure in one statement.
bool PathValidityInterval::Invalidate() {
    m_validityStatus = PathValidityStatus_PositionFailed;
    ClearEventsAndBounds();
    m_mergePending = false;
    return false;
}

// The old status picks the new one: a BackwardFailed is kept in the result, and anything else
// becomes plain ValidUpToPathEnd.
void PathValidityInterval::OnPathEndReached() {
    m_validityStatus = m_validityStatus == PathValidityStatus_BackwardFailed
                           ? PathValidityStatus_ValidUpToPathEndAfterBackwardFailure
                           : PathValidityStatus_ValidUpToPathEnd;
}

// Switches inside the edge go in before the event at its end, which keeps the list in path order.
// `merged` is only ORed into, so a caller can gather it over several edges.
void PathValidityInterval::AddNavMeshEdgeEvents(Path *path, u32 edge, const QueryDynamicOutput *stretches,
                                                bool &merged) {
    merged |= AddNavTagSwitchEvents(path, edge, stretches);
    const PathEventType type = ComputeEventTypeAtEndOfNavMeshEdge(path, edge);
    merged |= AddEventAtEndOfNavMeshEdge(path, edge, type, stretches);
    // Set last, because the calls above consume the flag of the previous edge. Only an OnNavMesh
    // end may be merged away; a node where the path leaves the mesh or joins a graph keeps its
    // event.
    m_mergePending = type == PathEventType_OnNavMesh;
}

void PathValidityInterval::ClearEventsAndBounds() {
    m_eventList.ResizeEvents(0);
    m_upperBound.Clear();
    m_lowerBound.Clear();
    m_upperBoundTriangle.Invalidate();
    m_lowerBoundTriangle.Invalidate();
}

UpperBoundType PathValidityInterval::GetUpperBoundType() const {
    if (m_validityStatus == PathValidityStatus_NotComputed) return UpperBoundType_NotComputed;
    // Only statuses 1 to 8 can have an upper bound. The empty list is ruled out here because
    // GetLastEvent() would index size - 1.
    if (m_validityStatus == PathValidityStatus_PositionFailed || m_validityStatus < 1 ||
        m_validityStatus > 8 || m_eventList.GetEventCount() == 0)
        return UpperBoundType_NoUpperBound;
    const PathEvent &last = m_eventList.GetLastEvent();
    // Tested before the status, so even an extendable bound counts as the path end when it lies on
    // the last node.
    if (last.m_positionOnPath.IsOnLastNode()) return UpperBoundType_PathEnd;
    if (last.m_statusInList == PathEventStatusInList_ExtendableUpperBound) return UpperBoundType_Extendable;
    return UpperBoundType_Final;
}

PathEventType PathValidityInterval::ComputeLowerBoundEventType(const Path *path,
                                                               const PositionOnPath &position) {
    switch (position.GetOnPathStatus()) {
    case OnPathStatus_OnPathNode: {
        const PathEdgeType next = position.GetEdgeTypeToMoveOn();
        // Undefined is 0, so the condition fails for it and the edges that start elsewhere are
        // sorted out below.
        if (const PathEventType type = EventTypeBeforeEdge(next)) return type;
        if (next == PathEdgeType_FromOutsideToNavMesh || next == PathEdgeType_FromOutsideToNavGraph ||
            next == PathEdgeType_OnNavGraphFromEdgeStart)
            return PathEventType_OutsideNavMesh;
        OSTRA_LOG_ERROR("all edges on the path must have a defined type");
        return PathEventType_Undefined;
    }
    case OnPathStatus_OnPathEdge:
        if (!IsNavMeshEdge(path, position.GetIndex()))
            OSTRA_LOG_ERROR("We should have stopped on a navMesh edge");
        return PathEventType_InsideNavMeshEdge;
    default:
        OSTRA_LOG_ERROR("Position on path need to be somewhere on the path");
        return PathEventType_Undefined;
    }
}

PathEventType PathValidityInterval::ComputeEventTypeAtEndOfNavMeshEdge(const Path *path, u32 edge) {
    // The last edge has no successor to ask: with 4 edges, edge 3 gives 4 >= 4 and ends as
    // OnNavMesh.
    if (edge + 1 >= path->GetEdgeCount()) return PathEventType_OnNavMesh;
    const PathEventType type = EventTypeBeforeEdge(path->GetEdgeType(edge + 1));
    if (type == PathEventType_Undefined)
        OSTRA_LOG_ERROR(
            "This should never happen, for edges coming after edge on navMesh, we should have of the "
            "upper PathEdgeType");
    return type;
}

// Null when the list cannot grow. The pointer leads into the list's storage, so finish with it
// before adding or removing events.
PathEvent *PathValidityInterval::AddEventOnNode(Path *path, u32 node, PathEventType type) {
    PathEvent *event = m_eventList.PushBackDefaultEvent();
    if (!event) return nullptr;
    event->m_positionOnPath.InitOnPathNode(path, node);
    event->m_eventType = type;
    event->m_statusInList = PathEventStatusInList_InList;
    return event;
}

// The interval it closes ran outside the mesh, so its NavTag reference stays empty.
void PathValidityInterval::AddEventAfterOutsideToNavMeshEdge(Path *path, u32 edge) {
    AddEventOnNode(path, edge + 1, PathEventType_EnterNavMesh);
}

void PathValidityInterval::AddEventAfterNavGraphEdge(Path *path, u32 edge) {
    if (PathEvent *event = AddEventOnNode(path, edge + 1, PathEventType_NavGraphVertex))
        event->m_navTag = GraphEdgeNavTag(path, edge);
}

// Also used for OnNavGraphFromEdgeStart. An edge without a valid graph handle leaves the NavTag
// reference empty.
void PathValidityInterval::AddEventAfterEdgeLeavingNavMesh(Path *path, u32 edge) {
    if (PathEvent *event = AddEventOnNode(path, edge + 1, PathEventType_OutsideNavMesh))
        event->m_navTag = GraphEdgeNavTag(path, edge);
}

// Judges the event the previous navmesh edge left on its end node, given the NavTag of the
// interval after it. With equal NavTags on both sides the node separates nothing: for events A, B
// and a coming C, B is dropped and C's interval starts at A. It must run before C is pushed, since
// it looks at the last event.
bool PathValidityInterval::MergeIfPending(const PathEventNavTag &next) {
    if (!m_mergePending) return false;
    // Cleared before any return, so one pending event is judged only once.
    m_mergePending = false;
    const u32 count = m_eventList.GetEventCount();
    const PathEvent *last = count ? &m_eventList.GetLastEvent() : nullptr;
    if (!last || last->m_eventType != PathEventType_OnNavMesh || last->IsLowerBound()) {
        OSTRA_LOG_ERROR("We should have been here !");
        return false;
    }
    const NavTag *tag = last->m_navTag.GetNavTag();
    if (!tag) {
        // Counted as a change: the event stays.
        OSTRA_LOG_ERROR("a navTag interval cannot have a null pointer to the navTag. crash is coming....");
        return false;
    }
    const NavTag *following = next.GetNavTag();
    // A following interval without a NavTag counts as a change, as does a different NavTag, and
    // the event stays.
    if (!following || !tag->IsEqual(*following)) return false;
    // `last` points at the event destroyed here and must not be read afterwards.
    m_eventList.ResizeEvents(count - 1);
    return true;
}

bool PathValidityInterval::AddNavTagSwitchEvents(Path *path, u32 edge, const QueryDynamicOutput *stretches) {
    const u32 count = stretches ? stretches->m_navTagSubsegments.GetCount() : 0;
    bool merged = false;
    // The last stretch is left out because it ends with the edge and belongs to
    // AddEventAtEndOfNavMeshEdge: 3 stretches give 2 switches, and 0 or 1 give none. Writing i + 1
    // < count also avoids count - 1 wrapping at 0.
    for (u32 i = 0; i + 1 < count; ++i) {
        const NavTagSubsegment &stretch = stretches->m_navTagSubsegments[i];
        const PathEventNavTag ref = StretchNavTag(stretch);
        // Only the first stretch can find the flag set; it is the one that touches the previous
        // edge's end node.
        merged |= MergeIfPending(ref);
        PathEvent *event = m_eventList.PushBackDefaultEvent();
        if (!event) return merged;
        event->m_positionOnPath.InitOnPathEdge(path, stretch.m_end, edge);
        event->m_eventType = PathEventType_NavTagSwitch;
        event->m_statusInList = PathEventStatusInList_InList;
        event->m_navTag = ref;
        if (!event->m_navTag.GetNavTag()) OSTRA_LOG_ERROR("This should not happen");
    }
    return merged;
}

bool PathValidityInterval::AddEventAtEndOfNavMeshEdge(Path *path, u32 edge, PathEventType type,
                                                      const QueryDynamicOutput *stretches) {
    const u32 count = stretches ? stretches->m_navTagSubsegments.GetCount() : 0;
    PathEventNavTag ref;
    if (count) ref = StretchNavTag(stretches->m_navTagSubsegments[count - 1]);
    // With a single stretch the pending event is judged here; with more, the switch loop has
    // already done so. Without stretches `ref` is empty and nothing merges.
    const bool merged = MergeIfPending(ref);
    PathEvent *event = AddEventOnNode(path, edge + 1, type);
    if (!event) return merged;
    event->m_navTag = ref;
    if (!event->m_navTag.GetNavTag()) OSTRA_LOG_ERROR("This should not happen");
    return merged;
}

// Returns 1 when the walk completes, and 0 when the lower event cannot be added, a query does not
// succeed or the metrics needed for a partial last edge are missing. Events added before a 0 stay
// in the list.
i32 PathValidityInterval::BuildEventsFromLowerToUpperBound(Path *path) {
    if (m_lowerBound == m_upperBound) OSTRA_LOG_ERROR("Do not call this function in this case !");
    PathEvent *lower = m_eventList.PushBackDefaultEvent();
    if (!lower) return 0;
    lower->m_positionOnPath = m_lowerBound;
    lower->m_eventType = ComputeLowerBoundEventType(path, m_lowerBound);
    lower->m_statusInList = PathEventStatusInList_LowerBound;
    NavTrianglePtr triangle = m_lowerBoundTriangle;

    // `last` is exclusive. With 3 edges, an upper bound on the last node gives 3 and the loop
    // covers edge 2 whole; one inside edge 2 gives 2, and the code after the loop covers the part.
    const u32 last = m_upperBound.IsOnLastNode() ? path->GetEdgeCount() : m_upperBound.GetEdgeIndexToMoveOn();
    const u32 first = m_lowerBound.GetEdgeIndexToMoveOn();
    Database *database = path->m_database;
    Ptr<RayCanGoOnSegmentQuery<>> onSegment;
    onSegment.Adopt(new RayCanGoOnSegmentQuery<>());
    onSegment->BindToDatabase(database);
    // From the lower bound on the first edge, from the edge's start node after it.
    auto reached = [&](u32 c) { return c == first ? m_lowerBound.GetPosition() : path->GetNodePosition(c); };

    u32 c = first;
    for (; c != last && c < path->GetEdgeCount(); ++c) {
        const PathEdgeType type = path->GetEdgeType(c);
        switch (type) {
        case PathEdgeType_OnNavMesh: {
            // The start triangle has to match the start point, so each success hands its arrival
            // triangle to the next edge.
            onSegment->Initialize(reached(c), triangle, path->GetNodePosition(c),
                                  path->GetNodePosition(c + 1));
            onSegment->SetDynamicOutputMode(QueryDynamicOutputMode_NavTagSubsegments);
            onSegment->SetPerformQueryStat(PerformQueryStat_PathValidityInterval);
            onSegment->PerformQuery();
            if (onSegment->GetResult() != RayCanGoOnSegmentQueryResult_Success) return 0;
            bool merged = false;
            AddNavMeshEdgeEvents(path, c, onSegment->GetDynamicOutput(), merged);
            triangle = onSegment->GetArrivalTrianglePtr();
            // Skips the code below the switch, which would clear the m_mergePending just set and
            // overwrite the arrival triangle.
            continue;
        }
        case PathEdgeType_FromOutsideToNavMesh:
            AddEventAfterOutsideToNavMeshEdge(path, c);
            break;
        case PathEdgeType_FromNavMeshToOutside:
        case PathEdgeType_FromNavGraphToOutside:
            if (c + 1 != path->GetEdgeCount())
                OSTRA_LOG_WARNING(
                    "This should happen since such an edge should be the last edge of the Path.");
            AddEventAfterEdgeLeavingNavMesh(path, c);
            break;
        case PathEdgeType_OnNavGraphFromEdgeStart:
            AddEventAfterEdgeLeavingNavMesh(path, c);
            break;
        case PathEdgeType_OnNavGraph:
        case PathEdgeType_FromOutsideToNavGraph:
            AddEventAfterNavGraphEdge(path, c);
            break;
        default:
            OSTRA_LOG_ERROR("No valid type for this path edge !");
            break;
        }
        // An edge off the navmesh separates the events around it, so nothing before it may be
        // merged with what follows.
        m_mergePending = false;
        // After going outside there is no triangle to start from. Of types 2 to 7, the remaining
        // 2, 3, 5 and 7 take the one stored on their end node, ready for a navmesh edge; other
        // types leave it unchanged.
        if (type == PathEdgeType_FromNavMeshToOutside || type == PathEdgeType_FromNavGraphToOutside)
            triangle.Invalidate();
        else if (type >= PathEdgeType_OnNavGraph && type <= PathEdgeType_OnNavGraphFromEdgeStart)
            triangle = path->GetNodeTriangle(c + 1);
    }

    // Only an upper bound inside a navmesh edge is left to do; one on a node got its event in the
    // loop.
    if (m_upperBound.GetOnPathStatus() == OnPathStatus_OnPathEdge && IsNavMeshEdge(path, c)) {
        if (!database || !database->HasMetrics()) return 0;
        Ptr<RayCanGoQuery<>> ray;
        ray.Adopt(new RayCanGoQuery<>());
        ray->BindToDatabase(database);
        // If both bounds lie on this edge, c is still `first` and the ray starts at the lower
        // bound, not at the node.
        ray->Initialize(reached(c), m_upperBound.GetPosition());
        ray->SetStartTrianglePtr(triangle);
        ray->SetDynamicOutputMode(QueryDynamicOutputMode_NavTagSubsegments);
        ray->SetPerformQueryStat(PerformQueryStat_PathValidityInterval);
        ray->PerformQuery();
        if (ray->GetResult() != RayCanGoQueryResult_Success) return 0;
        AddNavTagSwitchEvents(path, c, ray->GetDynamicOutput());
        AddEventAtEndOfNavMeshEdge(path, c, PathEventType_OnNavMesh, ray->GetDynamicOutput());
        PathEvent &event = m_eventList.GetEvent(m_eventList.GetEventCount() - 1);
        if (event.m_positionOnPath.GetOnPathStatus() != OnPathStatus_OnPathNode)
            OSTRA_LOG_ERROR("should have been placed on a PathNode !");
        else if (event.m_positionOnPath.GetIndex() != c + 1)
            OSTRA_LOG_ERROR("should have been placed at the end of this PathEdge !");
        // The event was added as if the edge had been walked to node c + 1; it is moved back to
        // where the validated stretch stops.
        event.m_positionOnPath.InitOnPathEdge(path, m_upperBound.GetPosition(), c);
        // If the stretch is later extended with the same NavTag, the next navmesh event then
        // replaces this one.
        m_mergePending = true;
    }
    // The last event still has the InList status; marking it as an upper bound is not done here.
    return 1;
}

} // namespace Ostra
