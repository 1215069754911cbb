/*
 * Tracks one point of a path as a status, an index, coordinates and the distance left to the end.
 * Edge i runs from node i to node i + 1, so a node and the edge that starts there share an index,
 * and the index arithmetic rests on that. The two Init methods place the point and work out the
 * remaining distance from the path; the moves then adjust it by the length they cover. A position
 * has to be placed before it can move.
 */
#include "wendralruntime/path/positiononpath.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/path/pathgeometry.h"

#include <cfloat>
#include <cmath>

namespace Ostra {

void PositionOnPath::Clear() {
    m_position = Vec3f();
    m_path.Reset();
    m_status = OnPathStatus_Undefined;
    m_index = NoIndex;
    m_remainingDistance = -1.0f;
    m_maintainRemainingDistance = true;
}

bool PositionOnPath::CheckDefined() const {
    if (m_status != OnPathStatus_Undefined && m_path) return true;
    OSTRA_LOG_ERROR("Error, The OnPathStatus is undefined");
    return false;
}

void PositionOnPath::InitOnPathNode(Path *path, u32 nodeIndex) {
    m_path = path;
    if (!path || nodeIndex > path->GetEdgeCount() || nodeIndex >= path->GetNodeCount()) {
        OSTRA_LOG_ERROR(
            "Could not place PositionOnPath on Node (%d): provided node index (%d) is greater than path "
            "edge count (%d)",
            i32(nodeIndex), i32(nodeIndex), path ? i32(path->GetEdgeCount()) : -1);
        Clear();
        return;
    }
    m_status = OnPathStatus_OnPathNode;
    m_index = nodeIndex;
    m_position = path->GetNodePosition(nodeIndex);
    m_remainingDistance = ComputeRemainingDistanceFromNode(nodeIndex);
    m_maintainRemainingDistance = true;
}

// A null path or an edge index out of range clears the position without a log. The point is stored
// as given, so it has to lie on the edge for the remaining distance to be right.
void PositionOnPath::InitOnPathEdge(Path *path, const Vec3f &point, u32 edgeIndex) {
    m_path = path;
    if (!path || edgeIndex >= path->GetEdgeCount()) {
        Clear();
        return;
    }
    m_status = OnPathStatus_OnPathEdge;
    m_index = edgeIndex;
    m_position = point;
    m_remainingDistance = ComputeRemainingDistanceFromEdge(edgeIndex, point);
    m_maintainRemainingDistance = true;
}

bool PositionOnPath::IsOnLastNode() const {
    return m_path && m_status == OnPathStatus_OnPathNode && m_index + 1 == m_path->GetNodeCount();
}

// From node i the way on is edge i, but the last node gets the last edge: with 4 nodes, node 1
// gives edge 1 and node 3 gives edge 2. A path without edges gives 0, so callers check a count
// before they use the edge.
u32 PositionOnPath::GetEdgeIndexToMoveOn() const {
    if (!CheckDefined()) return NoIndex;
    if (m_status == OnPathStatus_OnPathEdge) return m_index;
    const u32 edges = m_path->GetEdgeCount();
    return edges == 0 ? 0 : (m_index < edges - 1 ? m_index : edges - 1);
}

// From node 3 the way back is edge 2, which ends there. Node 0 gives edge 0, whose start is node 0
// itself, so a move back to the previous node stays in place.
u32 PositionOnPath::GetEdgeIndexToMoveBackward() const {
    if (!CheckDefined()) return NoIndex;
    if (m_status == OnPathStatus_OnPathEdge) return m_index;
    return m_index <= 1 ? 0 : m_index - 1;
}

PathEdgeType PositionOnPath::GetEdgeTypeToMoveOn() const {
    const u32 e = GetEdgeIndexToMoveOn();
    return e < (m_path ? m_path->GetEdgeCount() : 0) ? m_path->GetEdgeType(e) : PathEdgeType_Undefined;
}

PathEdgeType PositionOnPath::GetEdgeTypeToMoveBackward() const {
    const u32 e = GetEdgeIndexToMoveBackward();
    return e < (m_path ? m_path->GetEdgeCount() : 0) ? m_path->GetEdgeType(e) : PathEdgeType_Undefined;
}

namespace {

// Squared distances of two points of edge i from its start: 2D on a navmesh edge, else 3D.
void EdgeDistances(const Path &path, u32 i, const Vec3f &a, const Vec3f &b, float &da, float &db) {
    const Vec3f &start = path.GetNodePosition(i);
    const bool flat = i < path.GetEdgeCount() && path.GetEdgeType(i) == PathEdgeType_OnNavMesh;
    da = flat ? SquareDistance2d(start, a) : SquareDistance3d(start, a);
    db = flat ? SquareDistance2d(start, b) : SquareDistance3d(start, b);
}

} // namespace

bool PositionOnPath::IsBeforeOrAt(const PositionOnPath &other) const {
    // Node i lies before the points of edge i, so equal indices are enough here. An edge point
    // needs a smaller index than the node: edge 2 lies before node 3 but after node 2.
    if (m_status == OnPathStatus_OnPathNode) return m_index <= other.m_index;
    if (other.m_status == OnPathStatus_OnPathNode) return m_index < other.m_index;
    if (m_index != other.m_index) return m_index < other.m_index;
    float mine, theirs;
    EdgeDistances(*m_path, m_index, m_position, other.m_position, mine, theirs);
    return theirs >= mine;
}

bool PositionOnPath::IsStrictlyBefore(const PositionOnPath &other) const {
    // Node 2 is strictly before a point of edge 2 although their indices are equal; the other
    // pairs need a smaller index.
    if (m_status == OnPathStatus_OnPathNode && other.m_status == OnPathStatus_OnPathEdge)
        return m_index <= other.m_index;
    if (m_status == OnPathStatus_OnPathNode || other.m_status == OnPathStatus_OnPathNode ||
        m_index != other.m_index)
        return m_index < other.m_index;
    float mine, theirs;
    EdgeDistances(*m_path, m_index, m_position, other.m_position, mine, theirs);
    return theirs > mine;
}

bool PositionOnPath::operator==(const PositionOnPath &other) const {
    return m_path.Get() == other.m_path.Get() && m_status == other.m_status && m_index == other.m_index &&
           m_position.x == other.m_position.x && m_position.y == other.m_position.y &&
           m_position.z == other.m_position.z;
}

float PositionOnPath::ComputeDistanceBetweenNodes(u32 a, u32 b) const {
    if (!m_path || m_path->GetNodeCount() == 0) return 0.0f;
    const u32 last = m_path->GetNodeCount() - 1;
    if (a > last || b > last) {
        OSTRA_LOG_ERROR("Given PathNode Indices should not be greater to m_path->GetNodeCount()-1");
        a = a > last ? last : a;
        b = b > last ? last : b;
    }
    if (a > b) {
        const u32 t = a;
        a = b;
        b = t;
    }
    float sum = 0.0f;
    for (u32 i = a; i < b; ++i)
        sum += Distance3d(m_path->GetNodePosition(i), m_path->GetNodePosition(i + 1));
    return sum;
}

// Sums the shorter side of the path. With 10 nodes, node 7 adds up the 2 edges after it, while
// node 3 takes the whole path distance less the 3 edges before it. The second way is right only
// while m_pathDistance equals the sum of the 3D edge lengths.
float PositionOnPath::ComputeRemainingDistanceFromNode(u32 i) const {
    const u32 n = m_path ? m_path->GetNodeCount() : 0;
    if (n == 0) return 0.0f;
    if (i == 0) return m_path->m_pathDistance;
    if (i >= n - 1) return 0.0f;
    if (i > n / 2) return ComputeDistanceBetweenNodes(i, n - 1);
    return m_path->m_pathDistance - ComputeDistanceBetweenNodes(0, i);
}

float PositionOnPath::ComputeRemainingDistanceFromEdge(u32 i, const Vec3f &point) const {
    return ComputeRemainingDistanceFromNode(i) - Distance3d(point, m_path->GetNodePosition(i));
}

float PositionOnPath::GetDistanceToPosition(const PositionOnPath &other) const {
    if (m_path.Get() != other.m_path.Get() || !m_path) return FLT_MAX;
    const PositionOnPath *first = this, *second = &other;
    if (other.IsStrictlyBefore(*this)) {
        first = &other;
        second = this;
    }
    // Equal indices mean the same node, a node and a point of the edge it starts, or two points of
    // one edge; a straight line measures the last two.
    if (first->m_index == second->m_index) {
        if (first->m_status == OnPathStatus_OnPathNode && second->m_status == OnPathStatus_OnPathNode)
            return 0.0f;
        return Distance3d(first->m_position, second->m_position);
    }
    // Takes the distance between the two index nodes, less what the first has covered of its edge,
    // plus what the second has covered of its own. With edges of length 10, 4 along edge 0 and 3
    // along edge 2 give 20 - 4 + 3 = 19.
    float d = ComputeDistanceBetweenNodes(first->m_index, second->m_index);
    if (first->m_status == OnPathStatus_OnPathEdge)
        d -= Distance3d(first->m_position, m_path->GetNodePosition(first->m_index));
    if (second->m_status == OnPathStatus_OnPathEdge)
        d += Distance3d(second->m_position, m_path->GetNodePosition(second->m_index));
    return d;
}

void PositionOnPath::MoveForwardToNextPathNode() {
    const u32 e = GetEdgeIndexToMoveOn();
    // On a one-node path the edge index is 0 and node 1 does not exist. On the last node of a
    // longer path the target is that node itself, so nothing moves.
    if (e == NoIndex || m_path->GetNodeCount() < 2) return;
    const Vec3f &target = m_path->GetNodePosition(e + 1);
    if (m_maintainRemainingDistance) m_remainingDistance -= Distance3d(m_position, target);
    m_position = target;
    m_status = OnPathStatus_OnPathNode;
    m_index = e + 1;
}

void PositionOnPath::MoveBackwardToPrevPathNode() {
    const u32 e = GetEdgeIndexToMoveBackward();
    if (e == NoIndex) return;
    const Vec3f &target = m_path->GetNodePosition(e);
    if (m_maintainRemainingDistance) m_remainingDistance += Distance3d(m_position, target);
    m_position = target;
    m_status = OnPathStatus_OnPathNode;
    m_index = e;
}

void PositionOnPath::MoveForwardToNextPathEdge() {
    if (!CheckDefined()) return;
    if (m_status == OnPathStatus_OnPathNode) {
        m_status = OnPathStatus_OnPathEdge;
        return;
    }
    const u32 next = m_index + 1;
    const Vec3f &node = m_path->GetNodePosition(next);
    // Leaving the last edge ends on the last node, with exactly 0 left instead of a rounded
    // difference. With 3 edges, edge 1 goes to the start of edge 2, and edge 2 goes to node 3.
    if (next == m_path->GetEdgeCount()) {
        m_status = OnPathStatus_OnPathNode;
        if (m_maintainRemainingDistance) m_remainingDistance = 0.0f;
    } else if (m_maintainRemainingDistance) {
        m_remainingDistance -= Distance3d(m_position, node);
    }
    m_position = node;
    m_index = next;
}

void PositionOnPath::MoveBackwardToPrevPathEdge() {
    if (!CheckDefined()) return;
    if (m_status == OnPathStatus_OnPathNode) {
        if (m_index == 0) return;
        m_status = OnPathStatus_OnPathEdge;
        --m_index;
        return;
    }
    if (m_index == 0) {
        m_position = m_path->GetNodePosition(0);
        m_status = OnPathStatus_OnPathNode;
        if (m_maintainRemainingDistance) m_remainingDistance = m_path->m_pathDistance;
        return;
    }
    // This node ends the previous edge, so the position becomes the far end of that edge. It has
    // to be read before the index drops.
    const Vec3f &node = m_path->GetNodePosition(m_index);
    if (m_maintainRemainingDistance) m_remainingDistance += Distance3d(m_position, node);
    m_position = node;
    --m_index;
}

float PositionOnPath::StepTowardsNode(float d, bool forward) {
    // The negated test turns away NaN as well as 0 and negative distances.
    if (!(d > 0.0f)) {
        OSTRA_LOG_ERROR("a distance must be greater than 0.f");
        return 0.0f;
    }
    const u32 e = forward ? GetEdgeIndexToMoveOn() : GetEdgeIndexToMoveBackward();
    if (e == NoIndex || m_path->GetNodeCount() < 2) return 0.0f;
    const Vec3f &edgeStart = m_path->GetNodePosition(e), &edgeEnd = m_path->GetNodePosition(e + 1);
    const Vec3f &from = forward ? edgeStart : edgeEnd, &to = forward ? edgeEnd : edgeStart;
    const float sign = forward ? -1.0f : 1.0f; // how the remaining distance changes
    const float g = SquareDistance3d(m_position, to);
    // A step that reaches the node lands on it exactly and returns the length really covered: with
    // 5 left to the node, d = 7 returns 5.
    if (d * d >= g) {
        const float step = std::sqrt(g);
        const bool maintain = m_maintainRemainingDistance;
        // The inner move would book the length too, so it is switched off and the step is booked
        // once below. The old flag is put back because MoveOnPath calls this with the flag off.
        m_maintainRemainingDistance = false;
        if (forward)
            MoveForwardToNextPathNode();
        else
            MoveBackwardToPrevPathNode();
        m_maintainRemainingDistance = maintain;
        if (maintain) m_remainingDistance += sign * step;
        return step;
    }
    Vec3f direction{to.x - from.x, to.y - from.y, to.z - from.z};
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The direction comes from the ends of the edge, so the step runs parallel to it. The test
    // keeps a zero-length edge from dividing by 0.
    if (length > 0.0f) direction = {direction.x / length, direction.y / length, direction.z / length};
    m_position = {m_position.x + direction.x * d, m_position.y + direction.y * d,
                  m_position.z + direction.z * d};
    m_status = OnPathStatus_OnPathEdge;
    m_index = e;
    if (m_maintainRemainingDistance) m_remainingDistance += sign * d;
    return d;
}

float PositionOnPath::MoveForwardToNextPathNodeOrByDistance(float d) {
    return StepTowardsNode(d, true);
}

float PositionOnPath::MoveBackwardToPrevPathNodeOrByDistance(float d) {
    return StepTowardsNode(d, false);
}

void PositionOnPath::MoveOnPath(float d, bool forward) {
    if (!(d > 0.0f)) {
        OSTRA_LOG_ERROR("a distance must be greater than 0.f");
        return;
    }
    if (!CheckDefined()) return;
    // The flag stays off during the walk and the whole distance is booked once after it. With two
    // edges of length 5, d = 7 from node 0 steps 5, then 2 along edge 1, and leaves 10 - 7 = 3. At
    // an end of the path, 0 or m_pathDistance replaces the difference.
    m_maintainRemainingDistance = false;
    float left = d;
    // A step of 0 still reaches the next node that way, so the walk ends.
    while (!(forward ? IsOnLastNode() : IsOnFirstNode()) && left > 0.0f)
        left -= StepTowardsNode(left, forward);
    if (forward)
        m_remainingDistance = IsOnLastNode() ? 0.0f : m_remainingDistance - d;
    else
        m_remainingDistance = IsOnFirstNode() ? m_path->m_pathDistance : m_remainingDistance + d;
    m_maintainRemainingDistance = true;
}

void PositionOnPath::MoveForwardOnPath(float d) {
    MoveOnPath(d, true);
}

void PositionOnPath::MoveBackwardOnPath(float d) {
    MoveOnPath(d, false);
}

void PositionOnPath::SetToProjectionOnCurrentEdge(const Vec3f &point) {
    if (!CheckDefined()) return;
    // A one-node path has no edge to project on: its only node is the projection.
    if (m_path->GetEdgeCount() == 0) {
        InitOnPathNode(m_path.Get(), 0);
        return;
    }
    u32 e = m_index;
    // The last node starts no edge, so the one that ends there is used. The return above has ruled
    // out a path without edges.
    if (m_status == OnPathStatus_OnPathNode && e + 1 == m_path->GetNodeCount()) --e;
    Path *path = m_path.Get();
    const Vec3f &a = path->GetNodePosition(e), &b = path->GetNodePosition(e + 1);
    const Vec3f ab{b.x - a.x, b.y - a.y, b.z - a.z};
    // This is a dot product with the unnormalised edge, and length is the squared edge length, so
    // their quotient is the fraction along the edge. For an edge from (0, 0, 0) to (10, 0, 0) and
    // the point (4, 3, 0), 40 / 100 gives (4, 0, 0).
    const float t = (point.x - a.x) * ab.x + (point.y - a.y) * ab.y + (point.z - a.z) * ab.z;
    const float length = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    // Tested first, this also catches a zero-length edge, where both values are 0, before the
    // division.
    if (t <= 0.0f) {
        InitOnPathNode(path, e);
    } else if (t >= length) {
        InitOnPathNode(path, e + 1);
    } else {
        const float s = t / length;
        InitOnPathEdge(path, Vec3f{a.x + ab.x * s, a.y + ab.y * s, a.z + ab.z * s}, e);
    }
}

float PositionOnPath::MoveToNearestPositionForward(const Vec3f &point, const PositionOnPath *upperBound) {
    if (!CheckDefined()) return -1.0f;
    if (upperBound && (upperBound->m_path.Get() != m_path.Get() || upperBound->IsStrictlyBefore(*this)))
        return -1.0f;
    // The edge the first projection examines.
    const u32 examined =
        m_status == OnPathStatus_OnPathNode && m_index + 1 == m_path->GetNodeCount() && m_index > 0
            ? m_index - 1
            : m_index;
    PositionOnPath t = *this;
    t.SetToProjectionOnCurrentEdge(point);
    float best;
    // The projection may fall behind the current position; then the position stays and its own
    // distance is the one to beat.
    if (t.IsStrictlyBefore(*this)) {
        best = SquareDistance3d(m_position, point);
    } else {
        *this = t;
        best = SquareDistance3d(t.m_position, point);
    }
    u32 limit = m_path->GetEdgeCount();
    if (upperBound && upperBound->m_index < limit) limit = upperBound->m_index;
    // Every later edge below the limit is examined, also the one that starts at the node a
    // projection landed on.
    for (u32 i = examined + 1; i < limit; ++i) {
        // The projection takes the edge from the index and the status, so the old coordinates in t
        // do not matter; it sets them and the remaining distance anew.
        t.m_index = i;
        t.m_status = OnPathStatus_OnPathEdge;
        t.SetToProjectionOnCurrentEdge(point);
        const float d = SquareDistance3d(t.m_position, point);
        // With equal distances the earlier position is kept.
        if (d < best) {
            *this = t;
            best = d;
        }
    }
    return best;
}

} // namespace Ostra
