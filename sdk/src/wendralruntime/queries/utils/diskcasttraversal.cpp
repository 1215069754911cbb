/*
 * Builds the outline a moving disk sweeps in the plane and keeps the nearest border contact for
 * the walk in DiskCastTraversal::Run. Run asks IsMetBy whether an edge touches the outline, then
 * passes met edges that block the disk to KeepContact. All positions here are flat, with altitude
 * 0.
 */
#include "wendralruntime/queries/utils/diskcasttraversal.h"

namespace Ostra {

namespace {
Vec2f LeftNormal(const Vec2f &d) {
    return Vec2f{-d.y, d.x};
}
} // namespace

DiskCastSweptShape DiskCastSweptShape::Full(const Vec3f &start, const Vec2f &direction, float distance,
                                            float radius) {
    DiskCastSweptShape shape = Reduced(start, direction, distance, radius, radius, radius);
    shape.m_reduced = false;
    return shape;
}

// The rooms are measured from the start across the move, and the body's corner lies on the right
// side. With start (0, 0), direction (1, 0), distance 10, right room 1 and left room 2, the body
// starts at (0, -1) with width 3, and the cap at (10, -1).
DiskCastSweptShape DiskCastSweptShape::Reduced(const Vec3f &start, const Vec2f &direction, float distance,
                                               float radius, float rightRoom, float leftRoom) {
    DiskCastSweptShape shape;
    const Vec2f left = LeftNormal(direction);
    shape.m_start = Vec3f{start.x, start.y, 0.0f};
    shape.m_destination = Vec3f{start.x + direction.x * distance, start.y + direction.y * distance, 0.0f};
    shape.m_radius = radius;
    shape.m_body.m_corner = Vec3f{start.x - rightRoom * left.x, start.y - rightRoom * left.y, 0.0f};
    shape.m_body.m_axis = direction;
    shape.m_body.m_length = distance;
    shape.m_body.m_width = rightRoom + leftRoom;
    shape.m_cap = shape.m_body;
    shape.m_cap.m_corner =
        Vec3f{shape.m_destination.x - rightRoom * left.x, shape.m_destination.y - rightRoom * left.y, 0.0f};
    shape.m_cap.m_length = radius;
    shape.m_reduced = true;
    return shape;
}

bool DiskCastSweptShape::IsMetBy(const Vec3f &a, const Vec3f &b) const {
    if (m_reduced) return Intersections::SegmentVsCapsules2d(a, b, m_body, m_destination, m_radius, m_cap);
    return Intersections::SegmentVsQuadOrDisk2d(a, b, m_body, m_start, m_destination, m_radius);
}

Vec3f DiskCastTraversal::VertexPos(const RayWalkFloor &floor, u32 halfEdge, float precision) {
    const CoordPos64 p = floor.Vertex(halfEdge);
    return Vec3f{float(p.x) * precision, float(p.y) * precision, 0.0f};
}

void DiskCastTraversal::KeepContact(const NavHalfEdgeRawPtr &halfEdge, const Vec3f &a, const Vec3f &b) {
    Vec3f point;
    float square = FLT_MAX;
    Intersections::ComputeDiskCastCollision(a, b, m_start, m_radius, m_direction, m_distance, point, square);
    if (square == 0.0f) {
        // Already touching where it starts: the border's point nearest to the centre.
        float unused;
        Intersections::ClosestPointOnSegment(a, b, m_start, point, unused);
    }
    // Strictly nearer contacts replace the kept one, so between equal distances the first one met
    // stays. An edge that leaves the square at FLT_MAX changes nothing.
    if (!(square < m_collisionSquareDistance)) return;
    m_collisionSquareDistance = square;
    m_collisionPos = Vec3f{point.x, point.y, 0.0f};
    m_collisionHalfEdge = halfEdge;
}

} // namespace Ostra
