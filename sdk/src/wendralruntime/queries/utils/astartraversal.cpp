/*
 * Picks the point on a navmesh edge where a new search node is placed, working on a shortened copy
 * of the edge and trying one candidate after another, with the nearest point as the last resort.
 */
#include "wendralruntime/queries/utils/astartraversal.h"

namespace Ostra {

Vec3f AStarTraversalMath::ComputeNodePositionOnEdge(const Vec3f &a, const Vec3f &b,
                                                    const AStarNode *grandParent, const Vec3f &parent,
                                                    const Vec3f &dest) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float squareLength = dx * dx + dy * dy + dz * dz;
    float mx, my, mz;
    // Both branches agree at length 3, where the margin is 0.3. An edge of length 10 loses 0.3 at
    // each end and one of length 2 loses 0.2, so the shortened segment keeps its direction.
    if (squareLength > 9.000001f) {
        const float scale = 0.3f / std::sqrt(squareLength);
        mx = dx * scale;
        my = dy * scale;
        mz = dz * scale;
    } else {
        mx = dx * 0.1f;
        my = dy * 0.1f;
        mz = dz * 0.1f;
    }
    const Vec3f from{a.x + mx, a.y + my, a.z + mz}, to{b.x - mx, b.y - my, b.z - mz};
    Vec3f out;
    if (grandParent) {
        // Keep going the way the search came.
        const Vec3f &g = grandParent->m_position;
        const Vec3f far{g.x + 1000.0f * (parent.x - g.x), g.y + 1000.0f * (parent.y - g.y),
                        g.z + 1000.0f * (parent.z - g.z)};
        if (Intersections::ComputeSegmentVsSegmentIntersection2d(from, to, g, far, out)) return out;
    }
    if (Intersections::ComputeSegmentVsSegmentIntersection2d(from, to, parent, dest, out)) return out;
    float squareDistance = 0.0f;
    Intersections::ClosestPointOnSegment(from, to, dest, out, squareDistance);
    return out;
}

} // namespace Ostra
