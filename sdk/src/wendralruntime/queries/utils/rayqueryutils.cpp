/*
 * Finds where a straight line leaves each navmesh triangle and records what it crosses.
 * GetExitHalfEdge picks the first exit, CrossLink gets across half-edges without a pair, and
 * OnCrossTriangle appends to the collector what the mode bits ask for. The open sub-segments
 * belong to the caller: crossings close and restart them, and SaveCrossedPoint closes them at the
 * end. Integer coordinates with 128-bit products decide the exits, while recorded positions and
 * costs are floats. A failed append returns false and leaves earlier appends in place.
 */
#include "wendralruntime/queries/utils/rayqueryutils.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navvertexpos.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"

#include <cmath>

namespace Ostra {

namespace {

using RayWalkMath::i128;
using RayWalkMath::Side;

// Goes through the blob's per-triangle index into the floor's tag table. Null means that the
// floor, its blob or its tags are absent, or that the triangle is out of range; HasNavTagChanged
// counts that as a change.
const NavTag *TriangleNavTag(const NavFloor *floor, u32 triangle) {
    if (!floor || !floor->m_navFloorBlob || !floor->m_navTags) return nullptr;
    const NavFloorBlob &blob = *floor->m_navFloorBlob;
    if (triangle >= blob.GetTriangleCount()) return nullptr;
    return &floor->m_navTags[blob.m_triangleNavTagIndices.GetValues()[triangle]];
}

bool IsLinkUsable(const NavHalfEdgeRawPtr &link) {
    // The pointers are tested first because the later terms read through them.
    return link.m_navFloor && link.m_navFloor->m_navFloorBlob && link.m_navFloor->m_floorIdx != 0xFFFF &&
           link.GetHalfEdgeIndex() != NavHalfEdgeRawPtr::InvalidIndex;
}

} // namespace

// Logs once for each wide value, so one call can give several warnings.
void RayWalkMath::WarnIfWide(std::initializer_list<i64> differences) {
    for (i64 d : differences)
        if (d > PrecisionLimit || d < -PrecisionLimit)
            OSTRA_LOG_WARNING(
                "input value require too many bits of precision. Potential computation overflow, "
                "result may be incoherent");
}

RayWalkFloor RayWalkFloor::Of(NavFloor *floor) {
    // The floor must have a blob, as it is dereferenced without a test; links pass IsLinkUsable
    // first. The cell position is widened before the product so that far cells do not overflow 32
    // bits.
    const i64 size = floor->m_database->m_genMetrics.GetCellSizeInCoordChecked();
    return Of(floor, *floor->m_navFloorBlob,
              CoordPos64{i64(floor->m_cellPos.x) * size, i64(floor->m_cellPos.y) * size});
}

RayQueryUtils::RayQueryUtils(const Vec3f &start, const Vec3f &destination, void *traverseLogicData,
                             QueryDynamicOutputCollector *collector, u32 dynamicOutputMode,
                             float initialCostMultiplier, u32 computeCostMode)
    : m_start(start), m_destination(destination), m_traverseLogicData(traverseLogicData),
      m_dynamicOutputMode(dynamicOutputMode), m_computeCostMode(computeCostMode), m_collector(collector),
      m_lastCostPosition(start), m_currentCostMultiplier(initialCostMultiplier) {
    const float dx = destination.x - start.x, dy = destination.y - start.y, dz = destination.z - start.z;
    const float square2d = dx * dx + dy * dy;
    // Holds the 3D length divided by the squared 2D length, which turns a dot product with the 2D
    // direction into a 3D distance. From (0,0,0) to (3,0,4) it is 5/9; at x=1.5 the dot product is
    // 4.5, giving 2.5, half of the length 5. A purely vertical segment keeps 0 and avoids the
    // division.
    if (computeCostMode == 1 && square2d != 0.0f) m_costFactor = std::sqrt(square2d + dz * dz) / square2d;
}

u32 RayQueryUtils::GetExitHalfEdge(const CoordPos64 q[3], const CoordPos64 &s,
                                   const CoordPos64 &destination) {
    const CoordPos64 d{destination.x - s.x, destination.y - s.y};
    CoordPos64 e[3];
    for (u32 i = 0; i < 3; ++i)
        e[i] = CoordPos64{q[(i + 1) % 3].x - q[i].x, q[(i + 1) % 3].y - q[i].y};
    RayWalkMath::CheckWide({e[0].x, e[0].y, e[1].x, e[1].y, e[2].x, e[2].y, d.x, d.y});
    // An edge qualifies when the direction points out through it or runs parallel to it. At most a
    // side test of the vertex shared by two such edges is then needed.
    auto candidate = [&d](const CoordPos64 &edge) { return i128(edge.x) * d.y - i128(edge.y) * d.x <= 0; };
    const bool c0 = candidate(e[0]), c1 = candidate(e[1]), c2 = candidate(e[2]);
    // With q=(0,0),(10,0),(0,10), s=(2,2) and destination (20,2), edge 0 is parallel and edge 1
    // faces the line, so both qualify. Side of q[1] is 8*0 - (-2)*18 = 36, which selects edge 1.
    // When the side is 0 the line meets the vertex, and the edge ending there is chosen.
    if (c0 && c2) return Side(q[0], s, d) > 0 ? 0 : 2;
    if (c0) return c1 ? (Side(q[1], s, d) > 0 ? 1 : 0) : 0;
    if (c2) return c1 ? (Side(q[2], s, d) > 0 ? 2 : 1) : 2;
    // The three edges sum to zero, so their products with d cannot all be positive; edge 1 must
    // qualify here.
    return 1;
}

u32 RayQueryUtils::GetExitHalfEdge(const NavTriangleRawPtr &triangle, const CoordPos64 &start,
                                   const CoordPos64 &destination) {
    const RayWalkFloor floor = RayWalkFloor::Of(triangle.m_navFloor);
    // A triangle's half-edges are numbered 3t to 3t+2, so the result is an offset to add to 3t.
    const u32 first = 3 * triangle.m_triangleIndex;
    const CoordPos64 q[3] = {floor.Vertex(first), floor.Vertex(first + 1), floor.Vertex(first + 2)};
    return GetExitHalfEdge(q, start, destination);
}

NavHalfEdgeRawPtr RayQueryUtils::CrossLink(const RayWalkFloor &floor, u32 word) {
    const u32 index = NavHalfEdgeWord::GetIndex(word);
    // The index is checked against the link count before the table is read, and an unusable link
    // ends the walk as a border would.
    if (!NavHalfEdgeWord::IsLink(word) || index >= floor.m_floor->m_linkCount) return NavHalfEdgeRawPtr();
    const NavHalfEdgeRawPtr link = floor.m_floor->GetLinks()[index];
    return IsLinkUsable(link) ? link : NavHalfEdgeRawPtr();
}

bool RayQueryUtils::SaveCrossedTriangle(const NavTriangleRawPtr &triangle) {
    // Not recording triangles counts as success, so callers need not test the mode.
    if (!(m_dynamicOutputMode & QueryDynamicOutputMode_Triangles)) return true;
    if (m_collector->m_triangles.PushBack(NavTrianglePtr(triangle))) return true;
    OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
    return false;
}

// The crossing position is computed at most once, and only when half-edges are recorded or a
// sub-segment has to close. False comes without a warning here; the caller logs it.
bool RayQueryUtils::OnCrossTriangle(const NavHalfEdgeRawPtr &entry, RayOpenSubsegments &open,
                                    float costMultiplier, bool hasCostMultiplier, float &cost) {
    const u32 mode = m_dynamicOutputMode;
    if (mode & QueryDynamicOutputMode_Triangles) {
        const NavTriangleRawPtr entered{entry.m_navFloor, NavHalfEdgeTriangle(entry.GetHalfEdgeIndex())};
        if (!m_collector->m_triangles.PushBack(NavTrianglePtr(entered))) return false;
    }
    Vec3f position;
    bool positionKnown = false;
    if (mode & QueryDynamicOutputMode_HalfEdges) {
        ComputeCrossingPosition(entry, position);
        positionKnown = true;
        if (!SaveCrossedHalfEdge(entry, position)) return false;
    }
    // This call may also move the open sub-segment's triangle forward, even when it answers false.
    const bool navTagChanged =
        (mode & QueryDynamicOutputMode_NavTagSubsegments) && HasNavTagChanged(entry, open.m_navTag);
    const bool multiplierChanged = hasCostMultiplier && costMultiplier != m_currentCostMultiplier;
    if (!navTagChanged && !multiplierChanged) return true;
    if (!positionKnown) ComputeCrossingPosition(entry, position);
    if (navTagChanged && !CloseNavTagSubsegment(position, entry, open.m_navTag)) return false;
    // A nav tag change alone also gets here, so a cost run can be split between equal multipliers.
    if (hasCostMultiplier) {
        if ((mode & QueryDynamicOutputMode_CostMultiplierSubsegments) &&
            !CloseCostMultiplierSubsegment(position, costMultiplier, open.m_costMultiplier))
            return false;
        // Must precede the two assignments below: the stretch just walked is charged from the old
        // position at the old multiplier.
        if (m_computeCostMode == 1) AddCostUpToPosition(position, cost);
        m_lastCostPosition = position;
        m_currentCostMultiplier = costMultiplier;
    }
    return true;
}

bool RayQueryUtils::OnCrossTriangleWithoutCost(const NavHalfEdgeRawPtr &entry, RayOpenSubsegments &open) {
    // These errors are only logged; the crossing is still recorded, but cost and cost runs are
    // left untouched.
    if (m_computeCostMode != 0)
        OSTRA_LOG_ERROR("If you intend to compute cost, you should not call this functions");
    if (m_dynamicOutputMode & QueryDynamicOutputMode_CostMultiplierSubsegments)
        OSTRA_LOG_ERROR(
            "If you intend to compute costMultipliersSubsegment, you should not call this functions");
    float unused = 0.0f;
    return OnCrossTriangle(entry, open, 0.0f, false, unused);
}

void RayQueryUtils::AddCostUpToPosition(const Vec3f &p, float &cost) const {
    const float ux = m_destination.x - m_start.x, uy = m_destination.y - m_start.y;
    const float reached = (p.x - m_start.x) * ux + (p.y - m_start.y) * uy;
    const float done = (m_lastCostPosition.x - m_start.x) * ux + (m_lastCostPosition.y - m_start.y) * uy;
    const float part = (reached - done) * m_costFactor;
    // A position behind the last one adds nothing, so rounding cannot lower the cost.
    cost += (part > 0.0f ? part : 0.0f) * m_currentCostMultiplier;
}

void RayQueryUtils::ComputeCrossingPosition(const NavHalfEdgeRawPtr &halfEdge, Vec3f &position) const {
    Vec3f a, b;
    halfEdge.GetVerticesPos3f(a, b);
    if (Intersections::LineVsLine2d(a, b, m_start, m_destination, position)) return;
    float squareDistance = 0.0f;
    Intersections::ClosestPointOnSegment(a, b, m_destination, position, squareDistance);
}

bool RayQueryUtils::SaveCrossedHalfEdge(const NavHalfEdgeRawPtr &halfEdge, const Vec3f &position) {
    CrossedHalfEdge record;
    record.m_halfEdge = NavHalfEdgePtr(halfEdge);
    record.m_position = position;
    return m_collector->m_halfEdges.PushBack(record);
}

bool RayQueryUtils::HasNavTagChanged(const NavHalfEdgeRawPtr &entry, NavTagSubsegment &open) const {
    const u32 word = entry.m_navFloor->m_navFloorBlob->GetHalfEdgeWord(entry.GetHalfEdgeIndex());
    // A boundary or paired half-edge answers by its type alone. Other types, such as links to
    // another floor, need the tags themselves compared.
    switch (NavHalfEdgeWord::GetType(word)) {
    case NavHalfEdgeType_NavTagBoundary:
        return true;
    case NavHalfEdgeType_Paired:
        return false;
    case NavHalfEdgeType_Obstacle:
        OSTRA_LOG_ERROR("This should never happen this we are checking en edge which is paired to another");
        break;
    default:
        break;
    }
    const u32 entered = NavHalfEdgeTriangle(entry.GetHalfEdgeIndex());
    const NavTag *before = TriangleNavTag(open.m_triangle.GetNavFloor(), open.m_triangle.GetTriangleIndex());
    const NavTag *after = TriangleNavTag(entry.m_navFloor, entered);
    if (!before || !after || !before->IsEqual(*after)) return true;
    // The tag is the same but the triangle is new, so the open sub-segment follows the walk and
    // later comparisons read from here.
    open.m_triangle = NavTrianglePtr(entry.m_navFloor, u16(entered));
    return false;
}

bool RayQueryUtils::CloseNavTagSubsegment(const Vec3f &position, const NavHalfEdgeRawPtr &entry,
                                          NavTagSubsegment &open) {
    // The end is set before the append, and the restart at the same position leaves no gap between
    // runs. If the append fails, the open one is not restarted.
    open.m_end = position;
    if (!m_collector->m_navTagSubsegments.PushBack(open)) return false;
    open.m_triangle = NavTrianglePtr(entry.m_navFloor, u16(NavHalfEdgeTriangle(entry.GetHalfEdgeIndex())));
    open.m_start = position;
    open.m_end = UnsetPos3f;
    return true;
}

bool RayQueryUtils::CloseCostMultiplierSubsegment(const Vec3f &position, float costMultiplier,
                                                  CostMultiplierSubsegment &open) {
    open.m_end = position;
    if (!m_collector->m_costMultiplierSubsegments.PushBack(open)) return false;
    open.m_start = position;
    open.m_end = UnsetPos3f;
    // Replaced only after the append, since the closed run must carry the multiplier it was walked
    // with.
    open.m_costMultiplier = costMultiplier;
    return true;
}

// Does not restart the sub-segments, so a walk should call it once, on its way out.
bool SaveCrossedPoint(u32 mode, QueryDynamicOutputCollector &collector, const Vec3f &position,
                      RayOpenSubsegments &open) {
    if (mode & QueryDynamicOutputMode_NavTagSubsegments) {
        open.m_navTag.m_end = position;
        if (!collector.m_navTagSubsegments.PushBack(open.m_navTag)) return false;
    }
    if (mode & QueryDynamicOutputMode_CostMultiplierSubsegments) {
        open.m_costMultiplier.m_end = position;
        if (!collector.m_costMultiplierSubsegments.PushBack(open.m_costMultiplier)) return false;
    }
    return true;
}

} // namespace Ostra
