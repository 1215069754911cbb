// The validity checks of a live path, compiled once per traverse logic (pathvalidityinterval*.cpp).
#pragma once

#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/path/channelsectionshapes.h"
#include "wendralruntime/path/pathgeometry.h"
#include "wendralruntime/path/pathvalidityinterval.h"
#include "wendralruntime/path/shapeonnavmesh.h"
#include "wendralruntime/queries/raycangoonsegmentquery.h"
#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/trianglefromposquery.h"

namespace Ostra {

namespace ValidityChecks {

// The pointer is tested first because the raw pointer is built from its fields. For a logic that
// tests nothing, if constexpr removes the logic call at compile time, so every valid edge is
// accepted. The multiplier the logic may fill in is dropped: only the yes or no counts here.
template <typename TraverseLogic> bool AcceptsGraphEdge(void *data, const NavGraphEdgePtr &edge) {
    if (!edge.IsValid()) return false;
    if constexpr (TraverseLogic::TestsNothing) {
        return true;
    } else {
        float multiplier = 1.0f;
        const NavGraphEdgeRawPtr raw{edge.m_navGraph.Get(), edge.m_startVertexIndex, edge.m_neighborNumber};
        return TraverseLogic::CanTraverseNavGraphEdge(data, raw, &multiplier);
    }
}

// The triangle linked to a graph vertex; invalid when it has none.
inline NavTrianglePtr LinkedTriangle(NavGraph *graph, u32 vertex) {
    NavTrianglePtr triangle;
    // A graph that is not loaded counts as having no link, so its vertex data is not read and the
    // caller gets an invalid triangle.
    if (graph && graph->IsLoaded()) {
        const NavTriangleRawPtr raw = graph->GetLinkedTriangle(vertex);
        if (raw.IsValid()) triangle = NavTrianglePtr(raw);
    }
    return triangle;
}

// The edge must have passed AcceptsGraphEdge first, because the graph pointer is used here without
// a test.
inline NavGraph *EdgeEndGraph(const NavGraphEdgePtr &edge, u32 &endVertex) {
    NavGraph *graph = edge.m_navGraph.Get();
    endVertex = graph->GetNeighborVertexIdx(edge.m_startVertexIndex, edge.m_neighborNumber);
    return graph;
}

// A segment query of the logic from a bound along a path edge, performed.
template <typename Query, typename... Extra>
Ptr<Query> RunAlongEdge(Path *path, void *data, const Vec3f &from, const NavTrianglePtr &triangle,
                        const Vec3f &segmentStart, const Vec3f &segmentEnd, u32 outputMode, Extra... extra) {
    // The ray starts at `from`, which may lie inside the edge, while segmentStart and segmentEnd
    // give the whole edge in the direction of travel. Backward callers therefore pass node e + 1
    // before node e. `extra` carries the maximum distance for a ray cast and is empty for the
    // can-go test. The query has run when this returns, so its result can be read at once.
    Ptr<Query> query;
    query.Adopt(new Query());
    query->BindToDatabase(path->m_database);
    query->SetTraverseLogicUserData(data);
    query->Initialize(from, triangle, segmentStart, segmentEnd, extra...);
    query->SetDynamicOutputMode(outputMode);
    query->SetPerformQueryStat(PerformQueryStat_PathValidityInterval);
    query->PerformQuery();
    return query;
}

// After either result the callers move the bound to the arrival position. After any other they
// leave it where it was.
inline bool StoppedOnTheEdge(u32 rayCastResult) {
    return rayCastResult == RayCastQueryResult_Arrival || rayCastResult == RayCastQueryResult_Collision;
}

} // namespace ValidityChecks

// Both bounds start on the position and are pushed apart, backward first. That order matters
// because ExtendForward appends to the event list, so the events behind the position must already
// be there. The result is true only when neither extension met a failure; a false result can still
// leave a usable, shorter interval, and m_validityStatus tells which case it is.
template <typename TraverseLogic>
bool PathValidityInterval::ComputeAroundPosition(Path *path, void *data, const PositionOnPath &position,
                                                 float backwardDistance, float forwardDistance) {
    ClearEventsAndBounds();
    m_upperBound = position;
    m_lowerBound = position;
    m_mergePending = false;
    // Later extensions read this flag instead of the path, so it has to be set before the first
    // edge is checked.
    m_pathHasChannel = path->m_channelArray.Get() != nullptr;

    // The edge behind the position decides how the position itself is tested. For a position
    // inside an edge, this is the edge it lies on.
    const u32 e = position.GetEdgeIndexToMoveBackward();
    switch (position.GetEdgeTypeToMoveBackward()) {
    case PathEdgeType_OnNavMesh: {
        Ptr<TriangleFromPosQuery> query;
        query.Adopt(new TriangleFromPosQuery());
        query->BindToDatabase(path->m_database);
        query->Initialize(position.GetPosition());
        query->SetPerformQueryStat(PerformQueryStat_PathValidityInterval);
        query->PerformQuery();
        // Finding a triangle is not enough: the traverse logic must accept it too. Without such a
        // triangle there is nothing to extend from, so the whole interval fails.
        if (query->GetResult() != TriangleFromPosResult_TriangleFound ||
            !NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(data, query->GetResultTrianglePtr().GetRawPtr(),
                                                              nullptr))
            return Invalidate();
        // Both bounds share this triangle, from which the first ray in either direction starts.
        m_upperBoundTriangle = query->GetResultTrianglePtr();
        m_lowerBoundTriangle = query->GetResultTrianglePtr();
        break;
    }
    case PathEdgeType_OnNavGraph:
    case PathEdgeType_OnNavGraphFromEdgeStart:
        if (!ValidityChecks::AcceptsGraphEdge<TraverseLogic>(data, path->EdgeNavGraphEdge(e)))
            return Invalidate();
        // A position on a graph edge has no triangle. The bounds get one when an extension reaches
        // a vertex linked to the mesh.
        m_upperBoundTriangle.Invalidate();
        m_lowerBoundTriangle.Invalidate();
        break;
    // Nothing is tested for a position on an edge that enters or leaves the mesh or a graph, and
    // the bound triangles are not set here.
    case PathEdgeType_FromOutsideToNavMesh:
    case PathEdgeType_FromNavMeshToOutside:
    case PathEdgeType_FromOutsideToNavGraph:
    case PathEdgeType_FromNavGraphToOutside:
        break;
    default:
        OSTRA_LOG_ERROR("Position on path need to be somewhere on the path");
        break;
    }
    m_validityStatus = PathValidityStatus_Extendable;

    bool backwardOk = true, forwardOk = true;
    if (!m_lowerBound.IsOnFirstNode()) {
        backwardOk = ExtendBackward<TraverseLogic>(path, data, backwardDistance);
        // The lower bound did not move, so the first edge behind gave nothing. With a channel on
        // the mesh this is fatal: ValidateNextEdge checks the corridor of an edge only when it
        // starts on a node, so for a position inside an edge it relies on the backward pass having
        // checked that corridor.
        if (m_lowerBound == m_upperBound) {
            if (m_pathHasChannel && m_lowerBound.GetEdgeTypeToMoveBackward() == PathEdgeType_OnNavMesh)
                return Invalidate();
        } else if (BuildEventsFromLowerToUpperBound(path)) {
            // ExtendForward expects a last event marked as lower bound or as extendable upper
            // bound, so the mark is set before the forward pass. A single event keeps the status
            // it has.
            if (m_eventList.GetEventCount() >= 2)
                m_eventList.SetLastEventStatusInList(PathEventStatusInList_ExtendableUpperBound);
        } else {
            // The stretch behind could not be turned into events. The partial list is dropped and
            // the lower bound goes back to the position, triangle included, so the forward pass
            // starts from a consistent, empty interval.
            m_validityStatus = PathValidityStatus_BackwardFailed;
            m_eventList.ResizeEvents(0);
            m_lowerBound = m_upperBound;
            m_lowerBoundTriangle = m_upperBoundTriangle;
            m_mergePending = false;
        }
    }

    // Nothing lies ahead of the last node, so the forward pass is skipped and the events built
    // behind the position must make up the interval alone.
    if (m_upperBound.IsOnLastNode()) {
        OnPathEndReached();
        if (m_eventList.GetEventCount() < 2) return Invalidate();
        m_eventList.SetLastEventStatusInList(PathEventStatusInList_FinalUpperBound);
    } else {
        // No events came from behind, either because the position is on the first node or because
        // the backward pass gave none. The position then becomes the lower bound event.
        if (m_eventList.GetEventCount() == 0) {
            PathEvent *first = m_eventList.PushBackDefaultEvent();
            if (first) {
                first->m_positionOnPath = m_upperBound;
                PathEventType type = ComputeLowerBoundEventType(path, m_upperBound);
                // The inside-edge type is kept only after a backward failure, where the interval
                // really starts in the middle of an edge because something blocks the way behind
                // it. Otherwise the plain mesh type is used.
                if (type == PathEventType_InsideNavMeshEdge &&
                    m_validityStatus != PathValidityStatus_BackwardFailed)
                    type = PathEventType_OnNavMesh;
                first->m_eventType = type;
                first->m_statusInList = PathEventStatusInList_LowerBound;
            }
        }
        bool merged = false;
        forwardOk = ExtendForward<TraverseLogic>(path, data, merged, forwardDistance);
    }
    // An interval needs a lower and an upper bound event. With fewer than two there is no stretch
    // to follow.
    if (m_eventList.GetEventCount() < 2) return Invalidate();
    return backwardOk && forwardOk;
}

// Whole edges are validated until the distance is used up, so the bound can end further back than
// asked. With a distance of 5 and edges of 3 and 4, the remainder goes 5, 2, -2 and the bound
// stops after the second edge, 7 back. A distance of 0 skips the count and runs to the first node.
template <typename TraverseLogic>
bool PathValidityInterval::ExtendBackward(Path *path, void *data, float distance) {
    float left = distance;
    for (;;) {
        const Vec3f before = m_lowerBound.GetPosition();
        if (!ValidatePreviousEdge<TraverseLogic>(path, data)) {
            // The failed edge left the bound and its triangle as they were, so the failure handler
            // can cast from there.
            OnBackwardCheckFailed<TraverseLogic>(path, data);
            return false;
        }
        if (distance != 0.0f) {
            left -= Distance3d(before, m_lowerBound.GetPosition());
            if (left < 0.0f) return true;
        }
        if (m_lowerBound.IsOnFirstNode()) return true;
    }
}

template <typename TraverseLogic>
bool PathValidityInterval::ExtendForward(Path *path, void *data, bool &merged, float distance) {
    // An empty list has no last event to read.
    if (m_eventList.GetEventCount() == 0) {
        OSTRA_LOG_ERROR("error of event status");
        return false;
    }
    const PathEventStatusInList status = m_eventList.GetLastEvent().m_statusInList;
    if (status != PathEventStatusInList_LowerBound && status != PathEventStatusInList_ExtendableUpperBound)
        OSTRA_LOG_ERROR("error of event status");
    // The last event is about to get successors and becomes an ordinary one. A lower bound event
    // keeps its mark, since it stays first in the list however far the interval grows.
    if (status == PathEventStatusInList_ExtendableUpperBound)
        m_eventList.SetLastEventStatusInList(PathEventStatusInList_InList);

    float left = distance;
    for (;;) {
        const Vec3f before = m_upperBound.GetPosition();
        if (!ValidateNextEdge<TraverseLogic>(path, data, merged)) {
            OnForwardCheckFailed<TraverseLogic>(path, data);
            // With a single event, that event is still the lower bound, and marking it as upper
            // bound would lose this.
            if (m_eventList.GetEventCount() != 1)
                m_eventList.SetLastEventStatusInList(PathEventStatusInList_FinalUpperBound);
            return false;
        }
        // The path's end is tested before the distance, so an extension that reaches both on the
        // same edge is recorded as complete and not as extendable.
        if (m_upperBound.IsOnLastNode()) {
            OnPathEndReached();
            m_eventList.SetLastEventStatusInList(PathEventStatusInList_FinalUpperBound);
            return true;
        }
        if (distance != 0.0f) {
            // The distance is counted from the bound, not from the edge's first node, so a start
            // inside an edge uses up only the part ahead. As in the backward pass, whole edges are
            // taken.
            left -= Distance3d(before, m_upperBound.GetPosition());
            if (left <= 0.0f) {
                m_eventList.SetLastEventStatusInList(PathEventStatusInList_ExtendableUpperBound);
                return true;
            }
        }
    }
}

// Checks the edge ahead of the upper bound, appends its events and only then moves the bound to
// the next node. Each failure returns before the move, so OnForwardCheckFailed finds the bound and
// its triangle at the start of the failed stretch.
template <typename TraverseLogic>
bool PathValidityInterval::ValidateNextEdge(Path *path, void *data, bool &merged) {
    const u32 e = m_upperBound.GetEdgeIndexToMoveOn();
    const PathEdgeType type = m_upperBound.GetEdgeTypeToMoveOn();
    switch (type) {
    case PathEdgeType_OnNavMesh: {
        // The NavTag stretches are needed to cut the edge into events. The crossed triangles are
        // collected only for a channel, where they seed the corridor test.
        const u32 mode = m_pathHasChannel
                             ? QueryDynamicOutputMode_NavTagSubsegments | QueryDynamicOutputMode_Triangles
                             : QueryDynamicOutputMode_NavTagSubsegments;
        Ptr<RayCanGoOnSegmentQuery<TraverseLogic>> query =
            ValidityChecks::RunAlongEdge<RayCanGoOnSegmentQuery<TraverseLogic>>(
                path, data, m_upperBound.GetPosition(), m_upperBoundTriangle, path->GetNodePosition(e),
                path->GetNodePosition(e + 1), mode);
        if (query->GetResult() != RayCanGoOnSegmentQueryResult_Success) return false;
        const QueryDynamicOutput *output = query->GetDynamicOutput();
        if (m_pathHasChannel) {
            if (!output || output->m_triangles.GetCount() == 0)
                OSTRA_LOG_ERROR("We should have collect at least one triangle !");
            // A bound inside the edge means the interval began there, and the backward pass has
            // already checked this edge's corridor over its full length.
            if (m_upperBound.GetOnPathStatus() == OnPathStatus_OnPathNode &&
                !CheckChannelSectionOfEdge<TraverseLogic>(data, path, e, output))
                return false;
        }
        const u32 stretches = output ? output->m_navTagSubsegments.GetCount() : 0;
        if (stretches == 0) {
            OSTRA_LOG_ERROR("We should have collect at least one navTagSubSegment !");
        } else {
            const Vec3f &end = output->m_navTagSubsegments[stretches - 1].m_end;
            const Vec3f &node = path->GetNodePosition(e + 1);
            // Only x and y are compared, so a difference in altitude between the last stretch and
            // the path node is not reported.
            if (end.x != node.x || end.y != node.y) OSTRA_LOG_ERROR("This should not happen");
        }
        AddNavMeshEdgeEvents(path, e, output, merged);
        // The next mesh edge starts its ray from the triangle where this one arrived, which saves
        // a new search from the position.
        m_upperBoundTriangle = query->GetArrivalTrianglePtr();
        break;
    }
    case PathEdgeType_OnNavGraph:
    case PathEdgeType_OnNavGraphFromEdgeStart: {
        // A pending node event may be folded only into a following mesh stretch. Clearing the flag
        // keeps that event, because the path changes its kind of edge here. The other cases off
        // the mesh do the same.
        m_mergePending = false;
        const NavGraphEdgePtr &edge = path->EdgeNavGraphEdge(e);
        if (!ValidityChecks::AcceptsGraphEdge<TraverseLogic>(data, edge)) return false;
        if (type == PathEdgeType_OnNavGraph)
            AddEventAfterNavGraphEdge(path, e);
        else
            AddEventAfterEdgeLeavingNavMesh(path, e);
        u32 end = 0;
        NavGraph *graph = ValidityChecks::EdgeEndGraph(edge, end);
        // The triangle linked to the end vertex lets a mesh edge that follows start its ray. It is
        // invalid when the vertex has no link.
        m_upperBoundTriangle = ValidityChecks::LinkedTriangle(graph, end);
        break;
    }
    case PathEdgeType_FromOutsideToNavMesh:
        m_mergePending = false;
        AddEventAfterOutsideToNavMeshEdge(path, e);
        // No query ran on this edge, so the triangle stored for the path's node is taken.
        m_upperBoundTriangle = path->GetNodeTriangle(e + 1);
        break;
    case PathEdgeType_FromNavMeshToOutside:
    case PathEdgeType_FromNavGraphToOutside:
        m_mergePending = false;
        AddEventAfterEdgeLeavingNavMesh(path, e);
        m_upperBoundTriangle.Invalidate();
        break;
    case PathEdgeType_FromOutsideToNavGraph:
        m_mergePending = false;
        // There is no graph edge to put to the traverse logic here, so the test is only that the
        // vertex reached still exists.
        if (!path->NodeNavGraphVertex(e + 1).IsValid()) return false;
        AddEventAfterNavGraphEdge(path, e);
        m_upperBoundTriangle = path->GetNodeTriangle(e + 1);
        break;
    default:
        OSTRA_LOG_ERROR("all edges on the path must have a defined type");
        break;
    }
    m_upperBound.MoveForwardToNextPathNode();
    return true;
}

// The mirror of ValidateNextEdge, with two differences: it adds no events, since
// ComputeAroundPosition builds them in one go from the final lower bound, and it checks the
// channel corridor even when the bound starts inside the edge. Here too the bound moves last, so a
// failure leaves it in place.
template <typename TraverseLogic> bool PathValidityInterval::ValidatePreviousEdge(Path *path, void *data) {
    const u32 e = m_lowerBound.GetEdgeIndexToMoveBackward();
    switch (m_lowerBound.GetEdgeTypeToMoveBackward()) {
    case PathEdgeType_OnNavMesh: {
        Ptr<RayCanGoOnSegmentQuery<TraverseLogic>> query =
            ValidityChecks::RunAlongEdge<RayCanGoOnSegmentQuery<TraverseLogic>>(
                path, data, m_lowerBound.GetPosition(), m_lowerBoundTriangle, path->GetNodePosition(e + 1),
                path->GetNodePosition(e), m_pathHasChannel ? u32(QueryDynamicOutputMode_Triangles) : 0u);
        if (query->GetResult() != RayCanGoOnSegmentQueryResult_Success) return false;
        if (m_pathHasChannel) {
            const QueryDynamicOutput *output = query->GetDynamicOutput();
            if (!output || output->m_triangles.GetCount() == 0)
                OSTRA_LOG_ERROR("We should have collect at least one triangle !");
            if (!CheckChannelSectionOfEdge<TraverseLogic>(data, path, e, output)) return false;
        }
        m_lowerBoundTriangle = query->GetArrivalTrianglePtr();
        break;
    }
    case PathEdgeType_OnNavGraph: {
        const NavGraphEdgePtr &edge = path->EdgeNavGraphEdge(e);
        if (!ValidityChecks::AcceptsGraphEdge<TraverseLogic>(data, edge)) return false;
        // Walking backward arrives at the edge's start vertex, so that vertex gives the triangle,
        // where the forward check uses the end vertex.
        m_lowerBoundTriangle = ValidityChecks::LinkedTriangle(edge.m_navGraph.Get(), edge.m_startVertexIndex);
        break;
    }
    case PathEdgeType_FromOutsideToNavMesh:
    case PathEdgeType_FromNavMeshToOutside:
    case PathEdgeType_FromOutsideToNavGraph:
        // These edges pass without a test and leave the bound with no triangle. If the next edge
        // back then fails, OnBackwardCheckFailed stops at its triangle test and the bound stays on
        // this node.
        m_lowerBoundTriangle.Invalidate();
        break;
    case PathEdgeType_FromNavGraphToOutside: {
        const NavGraphVertexPtr &vertex = path->NodeNavGraphVertex(e);
        if (!vertex.IsValid()) return false;
        m_lowerBoundTriangle = ValidityChecks::LinkedTriangle(vertex.m_navGraph.Get(), vertex.m_vertexIndex);
        break;
    }
    case PathEdgeType_OnNavGraphFromEdgeStart:
        if (!ValidityChecks::AcceptsGraphEdge<TraverseLogic>(data, path->EdgeNavGraphEdge(e))) return false;
        m_lowerBoundTriangle.Invalidate();
        break;
    default:
        OSTRA_LOG_ERROR("Position on path need to be somewhere on the path");
        break;
    }
    m_lowerBound.MoveBackwardToPrevPathNode();
    return true;
}

// The can-go test only says that the edge is blocked, so a ray cast along the same edge finds how
// far the way is free, and the lower bound moves there. With a channel the bound stays where it
// was, because the corridor is validated per edge and a partly free edge would not be covered.
template <typename TraverseLogic> void PathValidityInterval::OnBackwardCheckFailed(Path *path, void *data) {
    m_validityStatus = PathValidityStatus_BackwardFailed;
    if (m_pathHasChannel || m_lowerBound.GetEdgeTypeToMoveBackward() != PathEdgeType_OnNavMesh ||
        !m_lowerBoundTriangle.IsValid())
        return;
    const u32 e = m_lowerBound.GetEdgeIndexToMoveBackward();
    // The ray is limited to the 2D distance from the bound to the edge's far node, so it cannot
    // run past the edge.
    Ptr<RayCastOnSegmentQuery<TraverseLogic>> query =
        ValidityChecks::RunAlongEdge<RayCastOnSegmentQuery<TraverseLogic>>(
            path, data, m_lowerBound.GetPosition(), m_lowerBoundTriangle, path->GetNodePosition(e + 1),
            path->GetNodePosition(e), 0u, Distance2d(m_lowerBound.GetPosition(), path->GetNodePosition(e)));
    if (!ValidityChecks::StoppedOnTheEdge(query->GetResult())) return;
    m_lowerBound.InitOnPathEdge(path, query->GetArrivalPos(), e);
    m_lowerBoundTriangle = query->GetArrivalTrianglePtr();
}

template <typename TraverseLogic> void PathValidityInterval::OnForwardCheckFailed(Path *path, void *data) {
    // The status remembers an earlier backward failure: 5 becomes 8, while any other value becomes
    // 7.
    m_validityStatus = m_validityStatus == PathValidityStatus_BackwardFailed
                           ? PathValidityStatus_ForwardFailedAfterBackwardFailure
                           : PathValidityStatus_ForwardFailed;
    // The same limits as in OnBackwardCheckFailed: no partial advance with a channel, off the
    // mesh, or without a triangle to start from.
    if (m_pathHasChannel || m_upperBound.GetEdgeTypeToMoveOn() != PathEdgeType_OnNavMesh ||
        !m_upperBoundTriangle.IsValid())
        return;
    const u32 e = m_upperBound.GetEdgeIndexToMoveOn();
    Ptr<RayCastOnSegmentQuery<TraverseLogic>> query =
        ValidityChecks::RunAlongEdge<RayCastOnSegmentQuery<TraverseLogic>>(
            path, data, m_upperBound.GetPosition(), m_upperBoundTriangle, path->GetNodePosition(e),
            path->GetNodePosition(e + 1), u32(QueryDynamicOutputMode_NavTagSubsegments),
            Distance2d(m_upperBound.GetPosition(), path->GetNodePosition(e + 1)));
    if (!ValidityChecks::StoppedOnTheEdge(query->GetResult())) return;
    // NavTag changes on the free part come first and the closing event second, which keeps the
    // list in path order.
    AddNavTagSwitchEvents(path, e, query->GetDynamicOutput());
    AddEventAtEndOfNavMeshEdge(path, e, PathEventType_InsideNavMeshEdge, query->GetDynamicOutput());
    m_upperBound.InitOnPathEdge(path, query->GetArrivalPos(), e);
    m_upperBoundTriangle = query->GetArrivalTrianglePtr();
    // The closing event must sit exactly where the ray stopped, so it takes the position of the
    // moved bound.
    if (m_eventList.GetEventCount())
        m_eventList.GetEvent(m_eventList.GetEventCount() - 1).m_positionOnPath = m_upperBound;
    m_mergePending = false;
}

template <typename TraverseLogic>
bool PathValidityInterval::CheckChannelSectionOfEdge(void *data, Path *path, u32 edge,
                                                     const QueryDynamicOutput *crossed) {
    ChannelSectionPtr section;
    // An edge that belongs to no channel section has no corridor to check and passes.
    if (!section.SetFromAggregatePathEdgeIdx(path->m_channelArray.Get(), edge)) return true;
    const Channel &channel = *path->m_channelArray->m_channels[uptr(section.m_channelIndex)];
    const u32 gateCount = channel.GetGateCount();
    // A section index equal to the gate count lies behind the last gate, so no pair of gates
    // encloses it.
    if (u32(section.m_sectionIndex) == gateCount) return true;
    // Section g lies between gates g - 1 and g, and section 0 is treated as section 1. With 5
    // gates, section 3 uses gates 2 and 3, sections 0 and 1 use gates 0 and 1, and section 5 has
    // already passed above.
    const u32 g = section.m_sectionIndex > 1 ? u32(section.m_sectionIndex) : 1u;
    const Gate &a = channel.GetGate(g - 1);
    const Gate &b = channel.GetGate(g < gateCount - 1 ? g : gateCount - 1);
    Database *database = path->m_database;
    const float precision = database->m_genMetrics.integerPrecision;
    const CellBox &box = path->GetCellBox();
    bool ok = false;
    switch (a.m_type) {
    case GateType_Start:
    case GateType_SmallLeftTurn:
    case GateType_LeftTurnEnd:
    case GateType_SmallRightTurn:
    case GateType_RightTurnEnd:
    case GateType_WidthAdjustment:
    case GateType_ClampingAdjustment: {
        // The corners go around the section: across gate a from left to right, then back across
        // gate b from right to left. Swapping b's two points would make the outline cross itself.
        const ChannelQuadShape quad{{a.m_leftPos, a.m_rightPos, b.m_rightPos, b.m_leftPos}, precision};
        ok = IsShapeOnTraversableNavMesh<TraverseLogic>(database, data, box, crossed, quad);
        break;
    }
    case GateType_LeftTurnStart:
    case GateType_LeftTurnInterm: {
        // In a left turn only the right side sweeps from gate to gate, so a's two points and b's
        // right point are enough.
        const ChannelTriangleShape triangle{{a.m_leftPos, a.m_rightPos, b.m_rightPos}, precision};
        ok = IsShapeOnTraversableNavMesh<TraverseLogic>(database, data, box, crossed, triangle);
        break;
    }
    case GateType_RightTurnStart:
    case GateType_RightTurnInterm: {
        // The mirror case: a right turn sweeps its left side, so b's left point closes the
        // triangle.
        const ChannelTriangleShape triangle{{a.m_leftPos, a.m_rightPos, b.m_leftPos}, precision};
        ok = IsShapeOnTraversableNavMesh<TraverseLogic>(database, data, box, crossed, triangle);
        break;
    }
    default:
        OSTRA_LOG_ERROR("The start gate of current section is not valid");
        return false;
    }
    if (!ok) return false;
    // An empty polyline adds no area and passes. Otherwise its points form a polygon that must
    // pass the same mesh test as the section.
    auto polylinePasses = [&](const Array<Vec2f> &polyline) {
        if (polyline.GetSize() == 0) return true;
        ChannelPolygonShape polygon(precision);
        polygon.SetPoints(polyline);
        return IsShapeOnTraversableNavMesh<TraverseLogic>(database, data, box, crossed, polygon);
    };
    // The areas before the first gate and after the last one belong to no section of their own, so
    // they are checked with the section that touches them. A channel with a single section checks
    // both here.
    if (a.m_type == GateType_Start && !polylinePasses(channel.m_preChannelPolyline)) return false;
    if (b.m_type == GateType_End && !polylinePasses(channel.m_postChannelPolyline)) return false;
    return true;
}

// Compiles the checks for one traverse logic.
#define OSTRA_INSTANTIATE_PATH_VALIDITY_CHECKS(TL)                                                           \
    template bool PathValidityInterval::ComputeAroundPosition<TL>(Path *, void *, const PositionOnPath &,    \
                                                                  float, float);                             \
    template bool PathValidityInterval::ExtendBackward<TL>(Path *, void *, float);                           \
    template bool PathValidityInterval::ExtendForward<TL>(Path *, void *, bool &, float);                    \
    template bool PathValidityInterval::ValidateNextEdge<TL>(Path *, void *, bool &);                        \
    template bool PathValidityInterval::ValidatePreviousEdge<TL>(Path *, void *);                            \
    template void PathValidityInterval::OnBackwardCheckFailed<TL>(Path *, void *);                           \
    template void PathValidityInterval::OnForwardCheckFailed<TL>(Path *, void *);                            \
    template bool PathValidityInterval::CheckChannelSectionOfEdge<TL>(void *, Path *, u32,                   \
                                                                      const QueryDynamicOutput *);

} // namespace Ostra
