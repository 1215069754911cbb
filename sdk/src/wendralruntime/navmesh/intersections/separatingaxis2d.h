// The separating-axis test the float shape tests share.
#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {
namespace Intersections {

// Two convex point sets (a segment has two points) overlap unless, on the normal of an edge of either
// set, one lies strictly beyond the other. Edges of zero length give no axis; touching overlaps.
inline bool ConvexOverlap2d(const Vec2f *p, int np, const Vec2f *q, int nq) {
    for (int pass = 0; pass < 2; ++pass) {
        const Vec2f *edges = pass == 0 ? p : q;
        const int count = pass == 0 ? np : nq;
        const int edgeCount = count == 2 ? 1 : count;
        for (int i = 0; i < edgeCount; ++i) {
            const Vec2f &e0 = edges[i];
            const Vec2f &e1 = edges[(i + 1) % count];
            if (e0.x == e1.x && e0.y == e1.y) continue;
            const float ex = e1.x - e0.x, ey = e1.y - e0.y;
            float minP = 0, maxP = 0, minQ = 0, maxQ = 0;
            for (int k = 0; k < np; ++k) {
                const float o = ex * (p[k].y - e0.y) - ey * (p[k].x - e0.x);
                minP = k == 0 || o < minP ? o : minP;
                maxP = k == 0 || o > maxP ? o : maxP;
            }
            for (int k = 0; k < nq; ++k) {
                const float o = ex * (q[k].y - e0.y) - ey * (q[k].x - e0.x);
                minQ = k == 0 || o < minQ ? o : minQ;
                maxQ = k == 0 || o > maxQ ? o : maxQ;
            }
            if (maxP < minQ || maxQ < minP) return false;
        }
    }
    return true;
}

} // namespace Intersections
} // namespace Ostra
