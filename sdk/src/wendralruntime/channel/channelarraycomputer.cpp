/*
 * Holds the steps of the conversion from raw path to aggregate path that do not depend on the
 * traverse logic. NextRun and EndRun walk the raw path run by run, moving m_state on and recording
 * the runs without a channel. The static functions find run ends, cut channels at pinches, pair
 * gates with path nodes, and copy nodes and edges into the aggregate path while growing its cell
 * box. A node counter links the copied stretches: it ends on the last node written, which the next
 * stretch shares. Initialize comes before the run functions, which dereference the raw path.
 */
#include "wendralruntime/channel/channelarraycomputer.h"

#include "wendralruntime/channel/bubblearray.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/channeldisplay.h"
#include "wendralruntime/channel/diagonalstrip.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

namespace {

// Where the line through a and b meets the line through `node` perpendicular to `direction` (2D),
// at the node's altitude; a unchanged when the two lines do not meet in one point.
Vec3f CrossingAcross(const Vec3f &a, const Vec3f &b, const Vec3f &node, const Vec2f &direction) {
    // Solves for the t at which a + t(b - a) projects onto `direction` at the same place as the
    // node. With a (0, 2), b (4, 2), node (1, 0) and direction (4, 0), along is 16 and t is 4 / 16
    // = 0.25, giving (1, 2). t is not limited to [0, 1], so the result may lie beyond a or b.
    const float along = (b.x - a.x) * direction.x + (b.y - a.y) * direction.y;
    // Zero when a and b coincide in 2D, when the border runs across the direction, or when the
    // direction itself is zero; dividing would then give no usable point.
    if (along == 0.0f) return a;
    const float t = ((node.x - a.x) * direction.x + (node.y - a.y) * direction.y) / along;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, node.z};
}

// Copies a node; with `altitudeFromGraph`, a node on a graph vertex linked to the mesh takes the
// altitude of that triangle's plane under it.
void CopyNode(Path &to, u32 toIndex, const Path &from, u32 fromIndex, bool altitudeFromGraph) {
    to.CopyNode(toIndex, from, fromIndex);
    if (!altitudeFromGraph) return;
    const NavGraphVertexPtr &vertex = to.NodeNavGraphVertex(toIndex);
    const NavGraph *graph = vertex.m_navGraph.Get();
    if (!graph || vertex.m_vertexIndex == 0xFFFF) return;
    // The linked triangle can only be asked of a loaded graph. Otherwise the node keeps the
    // altitude it was copied with, and the caller is not told.
    if (!graph->IsLoaded()) {
        OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return;
    }
    const NavTriangleRawPtr triangle = graph->GetLinkedTriangle(vertex.m_vertexIndex);
    if (!triangle.IsValid()) return;
    Vec3f &node = to.NodePosition(toIndex);
    node.z = triangle.GetAltitudeOfPointInTriangle(node);
}

bool SameXYZ(const Vec3f &a, const Vec3f &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Renames a turn gate that now directly follows a Start gate, so that a turn does not begin in its
// middle. An intermediate gate becomes the turn's start, while an end gate with nothing left
// before it becomes a small turn of the same side.
u32 RetypeAfterStart(u32 type) {
    switch (type) {
    case GateType_LeftTurnInterm:
        return GateType_LeftTurnStart;
    case GateType_LeftTurnEnd:
        return GateType_SmallLeftTurn;
    case GateType_RightTurnInterm:
        return GateType_RightTurnStart;
    case GateType_RightTurnEnd:
        return GateType_SmallRightTurn;
    default:
        return type;
    }
}

template <typename... P> bool SetPolyline(Array<Vec2f> &polyline, const P &...points) {
    polyline.Clear();
    // The fold stops at the first push that fails, which leaves the polyline partly filled.
    // Altitudes are dropped.
    return (polyline.PushBack(Vec2f{points.x, points.y}) && ...);
}

} // namespace

bool ChannelArrayComputer::BuildBubbleArray(const DiagonalStrip &strip, BubbleArray &bubbles) {
    if (!bubbles.InitFromDiagonalStrip(strip)) return false;
    bubbles.SeparateBubbles();
    return true;
}

// The edge at `first` is taken as part of the run without a test. The result is also the run's
// last node, since edge i joins nodes i and i + 1: with navmesh edges 2 to 4 and another type at
// 5, starting from 2 gives 5, the node both runs share.
u32 ChannelArrayComputer::NextChannelRange(const Path &path, u32 first) {
    u32 end = first + 1;
    while (end < path.GetEdgeCount() && path.GetEdgeType(end) == PathEdgeType_OnNavMesh)
        ++end;
    return end < path.GetEdgeCount() ? end : path.GetEdgeCount();
}

u32 ChannelArrayComputer::NextNonChannelRange(const Path &path, u32 first) {
    u32 end = first + 1;
    while (end < path.GetEdgeCount() && path.GetEdgeType(end) != PathEdgeType_OnNavMesh)
        ++end;
    return end < path.GetEdgeCount() ? end : path.GetEdgeCount();
}

// Walks the nodes and the gates together, so the gates' path positions must appear among the nodes
// in the same order. With gates A and B and nodes A, n, B, node n matches neither gate and gets a
// clamping gate between them, which makes three gates for three nodes. Equal counts are taken to
// mean that the gates are already paired.
bool ChannelArrayComputer::AddClampingGates(const Path &channelPath, u32, Channel &channel) {
    const u32 gateCount = channel.GetGateCount();
    if (gateCount == 0 || channelPath.GetNodeCount() == gateCount) return true;
    Array<Gate> gates;
    if (!gates.Reserve(channelPath.GetNodeCount()) || !gates.PushBack(channel.GetGate(0))) return false;
    // Index of the next gate not yet matched; gate 0 has been taken for node 0. Below, h is that
    // gate and u the one before it, both held to the last gate once b runs past the end.
    u32 b = 1;
    for (u32 i = 1; i < channelPath.GetNodeCount(); ++i) {
        const Vec3f &node = channelPath.GetNodePosition(i);
        const Gate &h = channel.GetGate(b < gateCount ? b : gateCount - 1);
        const Gate &u = channel.GetGate(b - 1 < gateCount ? b - 1 : gateCount - 1);
        // Exact comparison: a node counts as a gate's own only if its position is bitwise the same
        // value on each axis, zero signs aside.
        if (SameXYZ(node, h.m_pathPos)) {
            if (!gates.PushBack(h)) return false;
            ++b;
            continue;
        }
        // Gates sharing their path position give no direction: the crossing keeps u's ends.
        const Vec2f direction{h.m_pathPos.x - u.m_pathPos.x, h.m_pathPos.y - u.m_pathPos.y};
        Gate clamp;
        clamp.m_type = GateType_ClampingAdjustment;
        clamp.m_pathPos = node;
        // A side whose corner is shared by both gates is a pivot with no border to cross, so the
        // corner is kept with its own altitude instead of taking the node's.
        clamp.m_leftPos = SameXYZ(u.m_leftPos, h.m_leftPos)
                              ? u.m_leftPos
                              : CrossingAcross(u.m_leftPos, h.m_leftPos, node, direction);
        clamp.m_rightPos = SameXYZ(u.m_rightPos, h.m_rightPos)
                               ? u.m_rightPos
                               : CrossingAcross(u.m_rightPos, h.m_rightPos, node, direction);
        if (!gates.PushBack(clamp)) return false;
    }
    // The gates are replaced only once the whole list is built, so a failed push above leaves the
    // channel as it was.
    return channel.m_gates.Assign(gates);
}

// With first node 10 and gates wide, wide, zero, wide, wide, the first piece holds gates 0 and 1
// and starts at node 10; the second holds gates 3 and 4 and starts at node 13. The zero-width gate
// belongs to neither and only supplies the tip of their extremity polylines. Pieces appended
// before a failure stay in the array.
bool ChannelArrayComputer::SplitAtZeroWidthGates(const Channel &channel, u32 firstNodeIndex,
                                                 ChannelArray &channelArray) {
    const u32 count = channel.GetGateCount();
    if (count < 2) return false;
    Ptr<Channel> open;
    auto openChannel = [&](const Gate &first, u32 firstNode) {
        // A record left over from a dropped piece is used again, so its gates and post-channel
        // polyline are emptied here. The pre-channel polyline is overwritten by the callers.
        if (!open.Get()) open.Adopt(new Channel());
        if (!open.Get()) return false;
        open->m_gates.Clear();
        open->m_postChannelPolyline.Clear();
        open->m_firstAggregatePathEdgeIdx = firstNode;
        return open->m_gates.PushBack(first);
    };
    auto append = [&]() {
        if (!channelArray.m_channels.PushBack(open)) return false;
        open = nullptr;
        return true;
    };
    if (!channel.GetGate(0).IsZeroWidth()) {
        if (!openChannel(channel.GetGate(0), firstNodeIndex) ||
            !open->m_preChannelPolyline.Assign(channel.m_preChannelPolyline))
            return false;
    }
    // On each pass `open` holds a channel exactly when the previous gate has width, apart from a
    // dropped record awaiting reuse. That is why the cases below may dereference it once
    // previousZero has been ruled out.
    for (u32 i = 1; i < count; ++i) {
        const Gate &previous = channel.GetGate(i - 1), &current = channel.GetGate(i);
        const bool previousZero = previous.IsZeroWidth(), currentZero = current.IsZeroWidth();
        if (previousZero && currentZero) continue;
        if (previousZero) {
            if (current.m_type == GateType_End) {
                OSTRA_LOG_ERROR("gate type is EndGate.");
                return false;
            }
            Gate start = current;
            start.m_type = GateType_Start;
            // The polyline runs left, pinch, right here and right, pinch, left at the closing end,
            // so the order of the points must be kept.
            if (!openChannel(start, firstNodeIndex + i) ||
                !SetPolyline(open->m_preChannelPolyline, current.m_leftPos, previous.m_pathPos,
                             current.m_rightPos))
                return false;
            continue;
        }
        if (currentZero) {
            // A channel holding its Start gate alone encloses nothing: its record is reused.
            if (open->GetGateCount() < 2) continue;
            // The pinch closes the piece, so its last wide gate takes over as the End gate
            // whatever type it had.
            Gate &last = open->m_gates.Back();
            last.m_type = GateType_End;
            if (!SetPolyline(open->m_postChannelPolyline, last.m_rightPos, current.m_pathPos,
                             last.m_leftPos) ||
                !append())
                return false;
            continue;
        }
        Gate next = current;
        // Only the gate right after Start needs this: once an intermediate left turn has become
        // the turn's start, a following end gate has its beginning back and keeps its type.
        if (open->GetGateCount() == 1 && open->GetGate(0).m_type == GateType_Start)
            next.m_type = RetypeAfterStart(next.m_type);
        if (!open->m_gates.PushBack(next)) return false;
    }
    // A zero-width last gate has already closed or dropped its piece in the loop. Otherwise the
    // last piece is still open and ends where the channel does, so it inherits that polyline.
    if (channel.GetGate(count - 1).IsZeroWidth()) return true;
    return open->m_postChannelPolyline.Assign(channel.m_postChannelPolyline) && append();
}

bool ChannelArrayComputer::AppendRawPathNodes(const Path &rawPath, u32 first, u32 last, Path &aggregated,
                                              u32 &nodeCounter, bool altitudeFromGraph) {
    if (last < first || last >= rawPath.GetEdgeCount() || nodeCounter >= aggregated.GetNodeCount())
        return false;
    const u32 count = last - first + 1; // edges
    // The check above keeps the counter below the node count, so this subtraction cannot wrap.
    // With 10 nodes and the counter at 6 there is room for 3 edges, ending on node 9.
    if (count > aggregated.GetNodeCount() - 1 - nodeCounter) return false;
    for (u32 i = 0; i < count; ++i) {
        CopyNode(aggregated, nodeCounter + i, rawPath, first + i, altitudeFromGraph);
        aggregated.CopyEdge(nodeCounter + i, rawPath, first + i);
    }
    // A run has one node more than it has edges. The counter then stops on this node rather than
    // after it, so that the next run joins there.
    CopyNode(aggregated, nodeCounter + count, rawPath, first + count, altitudeFromGraph);
    nodeCounter += count;
    return true;
}

bool ChannelArrayComputer::AppendChannelPath(const Path &channelPath, Path &aggregated, u32 &nodeCounter,
                                             float margin, const DatabaseGenMetrics &metrics,
                                             bool altitudeFromGraph) {
    const u32 edges = channelPath.GetEdgeCount();
    if (edges == 0 || nodeCounter >= aggregated.GetNodeCount() ||
        edges > aggregated.GetNodeCount() - 1 - nodeCounter)
        return false;
    const i32 integerMargin = ComputeIntegerMargin(margin, metrics);
    const i32 cellSize = i32(metrics.cellSizeInCoord);
    // Past the start of the aggregated path, node 0 is the junction written by the preceding
    // stretch and is left alone; its edge is still copied below.
    for (u32 i = nodeCounter == 0 ? 0 : 1; i <= edges; ++i)
        CopyNode(aggregated, nodeCounter + i, channelPath, i, altitudeFromGraph);
    for (u32 i = 0; i < edges; ++i)
        aggregated.CopyEdge(nodeCounter + i, channelPath, i);
    // The junction node is included here, because a preceding raw stretch does not widen the box.
    for (u32 i = 0; i <= edges; ++i)
        WidenCellBoxForNode(aggregated.CellBoxToFill(), channelPath.GetNodeIntegerPosition(i), integerMargin,
                            cellSize);
    nodeCounter += edges;
    return true;
}

i32 ChannelArrayComputer::ComputeIntegerMargin(float margin, const DatabaseGenMetrics &metrics) {
    // Written as a negated test so that NaN also takes this exit.
    if (!(margin > 0.0f)) return 0;
    const i64 value = metrics.WorldToInteger(margin);
    const i64 cellSize = metrics.cellSizeInCoord > 0 ? metrics.cellSizeInCoord : 0;
    // The limit is applied in 64 bits before narrowing. With a cell size of 100, a converted
    // margin of 250 becomes 100, so a node never reaches further than the adjacent cell.
    return i32(value < cellSize ? value : cellSize);
}

void ChannelArrayComputer::WidenCellBoxForNode(CellBox &box, const WorldIntegerPos &node, i32 margin,
                                               i32 cellSize) {
    const CellPos &cell = node.m_cellPos;
    // INT_MAX in either coordinate means the node has no cell to add; expanding by it would
    // stretch the box to the end of the integer range.
    if (cell.x == INT_MAX || cell.y == INT_MAX) return;
    // The node's own cell must join first, because the tests below compare it with the box's
    // current limits. With cell size 100 and margin 10, positions 0 to 9 pull in the lower
    // neighbour and 90 to 99 the upper one.
    box.ExpandByPos(cell.x, cell.y);
    const CoordPos &in = node.m_posInCell;
    if (cell.x == box.m_minX && in.x < margin) box.ExpandByPos(cell.x - 1, cell.y);
    if (cell.y == box.m_minY && in.y < margin) box.ExpandByPos(cell.x, cell.y - 1);
    if (cell.x == box.m_maxX && in.x > cellSize - margin - 1) box.ExpandByPos(cell.x + 1, cell.y);
    if (cell.y == box.m_maxY && in.y > cellSize - margin - 1) box.ExpandByPos(cell.x, cell.y + 1);
}

bool ChannelArrayComputer::ExtendCellBox(const Array<Vec2f> &polyline, CellBox &box,
                                         const DatabaseGenMetrics &metrics) {
    if (!metrics.IsDefined()) {
        OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
        return false;
    }
    // Nothing to cover is a success and leaves the box alone; the bounds below start from the
    // first point.
    if (polyline.IsEmpty()) return true;
    Vec2f low = polyline[0], high = polyline[0];
    for (const Vec2f &p : polyline) {
        low = {p.x < low.x ? p.x : low.x, p.y < low.y ? p.y : low.y};
        high = {p.x > high.x ? p.x : high.x, p.y > high.y ? p.y : high.y};
    }
    WorldIntegerPos corners[2];
    // The slack makes a point lying exactly on a cell border bring in the cells on both sides. Two
    // opposite corners are enough, as the box spans whatever lies between them.
    metrics.GetWorldIntegerPos({metrics.WorldToInteger(low.x - 0.01f), metrics.WorldToInteger(low.y - 0.01f)},
                               corners[0]);
    metrics.GetWorldIntegerPos(
        {metrics.WorldToInteger(high.x + 0.01f), metrics.WorldToInteger(high.y + 0.01f)}, corners[1]);
    for (const WorldIntegerPos &corner : corners)
        if (corner.m_cellPos.x != INT_MAX) box.ExpandByPos(corner.m_cellPos.x, corner.m_cellPos.y);
    return true;
}

ChannelArrayComputer::~ChannelArrayComputer() {
    Clear();
}

// The configuration and the visual-debug switch are not touched, so they carry over until the
// caller sets them again.
void ChannelArrayComputer::Clear() {
    m_stats.Reset();
    m_traverseLogicData = nullptr;
    m_pathConstructionFlags = 0xFFFFFFFF;
    m_rawPath.Reset();
    m_channelArray.Reset();
    m_aggregatePath.Reset();
    m_currentChannel.Reset();
    m_state = State_Cleared;
    m_diagonalStripComputer.Reset();
    m_stringPuller.Reset();
    m_gateArrayComputer.Clear();
    m_diagonalStrip.Clear();
    m_bubbles.m_bubbles.Clear();
    m_stringPullResult.Clear();
    m_nonChannelRuns.Clear();
}

void ChannelArrayComputer::Initialize(Path *rawPath, u32 pathConstructionFlags) {
    // Clear has to run first, as it would otherwise drop the new path and flags. It also releases
    // the path held until now, so the caller needs its own reference when passing that same path
    // again.
    Clear();
    m_rawPath = rawPath;
    m_pathConstructionFlags = pathConstructionFlags;
    m_state = State_Start;
}

// Handles one run per call. A navmesh run goes on to the strip states and comes back through
// EndRun; any other run is only recorded as a pair of nodes, and the state stays as it is so that
// the next call takes the run after it. With 6 nodes and navmesh edges 0 and 1, the first call
// ends its run at node 2 and the second records 2 and 5.
void ChannelArrayComputer::NextRun() {
    const Path &raw = *m_rawPath;
    const u32 k = m_runStartNode;
    if (raw.GetEdgeType(k) == PathEdgeType_OnNavMesh) {
        m_runEndNode = i32(NextChannelRange(raw, k));
        m_state = State_StripSetUp;
        return;
    }
    const u32 j = NextNonChannelRange(raw, k);
    m_runEndNode = i32(j);
    if (!m_nonChannelRuns.PushBack(k) || !m_nonChannelRuns.PushBack(j)) {
        m_state = State_AggregatePathFailed;
        return;
    }
    // The start moves only while edges remain, so the edge type read above is that of an existing
    // edge.
    if (j + 1 == raw.GetNodeCount())
        m_state = State_AggregatePath;
    else
        m_runStartNode = j;
}

void ChannelArrayComputer::EndRun() {
    // Drops only this object's reference; channels already placed in the array are held there.
    m_currentChannel.Reset();
    if (u32(m_runEndNode) + 1 == m_rawPath->GetNodeCount()) {
        m_state = State_AggregatePath;
        return;
    }
    m_runStartNode = u32(m_runEndNode);
    m_state = State_NextRun;
}

Database *ChannelArrayComputer::GetDatabase() const {
    return m_rawPath ? m_rawPath->m_database : nullptr;
}

DisplayListManager *ChannelArrayComputer::GetDisplayListManager() const {
    const Database *database = GetDatabase();
    const World *world = database ? database->GetWorld() : nullptr;
    return world ? world->GetDisplayListManager() : nullptr;
}

void ChannelArrayComputer::DisplayRawPath() {
    ChannelStatTimer timer(m_stats.m_visualDebug);
    DisplayListScope list(GetDisplayListManager(), true);
    list.SetNameAndGroup("RawPath", "ChannelComputer");
    const Path &raw = *m_rawPath;
    const VisualShapeColor node{{0, 0, 0, 0}, {0, 255, 255, 255}};
    for (u32 i = 1; i < raw.GetNodeCount(); ++i) {
        list.PushLine(raw.GetNodePosition(i - 1), raw.GetNodePosition(i), {0, 255, 0, 255}, 1.0f);
        list.PushCircle(raw.GetNodePosition(i), 0.1f, 16, node);
    }
}

void ChannelArrayComputer::DisplayStrip() {
    ChannelStatTimer timer(m_stats.m_visualDebug);
    m_diagonalStrip.Display(GetDisplayListManager(), DiagonalStripDisplayConfig(), m_stripDisplayListIds);
}

void ChannelArrayComputer::DisplayBubbles() {
    ChannelStatTimer timer(m_stats.m_visualDebug);
    // The qualifier is needed because the member of the same name hides the free function. The
    // size test avoids indexing an empty array for its first element.
    Ostra::DisplayBubbles(GetDisplayListManager(), "ChannelComputer",
                          m_bubbles.m_bubbles.GetSize() ? &m_bubbles[0] : nullptr, nullptr,
                          m_bubbles.GetCount(), StringPullDisplayConfig());
}

void ChannelArrayComputer::DisplayStringPullResult() {
    ChannelStatTimer timer(m_stats.m_visualDebug);
    Ostra::DisplayStringPullResult(GetDisplayListManager(), "ChannelComputer", m_stringPullResult,
                                   StringPullDisplayConfig());
}

void ChannelArrayComputer::DisplayChannel() {
    ChannelStatTimer timer(m_stats.m_visualDebug);
    // There is no current channel between runs, since EndRun releases it.
    if (m_currentChannel) m_currentChannel->Display(GetDisplayListManager(), "", ChannelDisplayConfig(), 0);
}

void ChannelArrayComputer::SendStats() const {
#ifdef WENDRAL_DEV
    // Compiled only with WENDRAL_DEV; without it the call does nothing.
    const Database *database = GetDatabase();
    const World *world = database ? database->GetWorld() : nullptr;
    VisualDebugServer *server = world ? world->GetVisualDebugServer() : nullptr;
    if (server && server->IsStarted() && server->IsConnected()) m_stats.SendToVisualDebug(*server, "Channel");
#endif
}

void ChannelArrayComputer::RemoveStripDisplayLists() {
    DisplayListManager *manager = GetDisplayListManager();
    if (!manager) return;
    // These are the ids handed to the strip's Display call in DisplayStrip.
    for (i32 id : m_stripDisplayListIds.m_ids)
        manager->RemoveDisplayList(id);
}

} // namespace Ostra
