/*
 * Describes a border half-edge as a directed line with unit direction, slope and inward normal,
 * then uses that line to push points inside it and to find where a slide passes from one edge to
 * the next. Lengths and distances are horizontal; z feeds only the slope and the corner point's
 * altitude. Of derives the normal from the forward direction and Reversed keeps it, so Inside
 * gives the same answer either way.
 */
#include "wendralruntime/queries/utils/slideborderedge.h"

#include <cmath>

namespace Ostra {

namespace {
constexpr float Tolerance = 1e-5f;

float Dot(const Vec2f &a, const Vec2f &b) {
    return a.x * b.x + a.y * b.y;
}
} // namespace

SlideBorderEdge SlideBorderEdge::Of(const NavHalfEdgeRawPtr &halfEdge, bool reversed) {
    SlideBorderEdge e;
    e.m_halfEdge = halfEdge;
    if (!halfEdge.IsValid()) return e;
    halfEdge.GetVerticesPos3f(e.m_start, e.m_end);
    const float dx = e.m_end.x - e.m_start.x, dy = e.m_end.y - e.m_start.y;
    e.m_length = std::sqrt(dx * dx + dy * dy);
    if (e.m_length > 0.0f) {
        e.m_u = Vec2f{dx / e.m_length, dy / e.m_length};
        e.m_slope = (e.m_end.z - e.m_start.z) / e.m_length;
    }
    // A quarter turn to the left: u = (1, 0) gives n = (0, 1). It has to be set before Reversed()
    // copies the edge, which flips u but not n.
    e.m_n = Vec2f{-e.m_u.y, e.m_u.x};
    return reversed ? e.Reversed() : e;
}

SlideBorderEdge SlideBorderEdge::Reversed() const {
    SlideBorderEdge e = *this;
    e.m_start = m_end;
    e.m_end = m_start;
    e.m_u = Vec2f{-m_u.x, -m_u.y};
    e.m_slope = -m_slope;
    return e;
}

void SlideBorderEdge::PushOut(Vec3f &p, float push) const {
    const float inside = Inside(p);
    if (inside >= push) return;
    p.x += (push - inside) * m_n.x;
    p.y += (push - inside) * m_n.y;
}

Vec3f ComputeSlideCornerPoint(const SlideBorderEdge &current, const SlideBorderEdge &next, const Vec2f &w,
                              float r) {
    const Vec3f &e = current.m_end;
    const Vec2f &n = current.m_n;
    const float c = Dot(current.m_u, next.m_n);
    Vec2f offset{r * n.x, r * n.y};
    if (c > Tolerance) {
        // The border turns away from the inside: the corner point stays r from the current line,
        // pushed along the move's side normal.
        Vec2f m{n.x + w.x, n.y + w.y};
        const float length = std::sqrt(Dot(m, m));
        if (length > 0.0f) {
            m = Vec2f{m.x / length, m.y / length};
            const float mn = Dot(m, n);
            // Dividing by mn makes the offset's part along n exactly r: n = (0, 1), w = (1, 0), r
            // = 1 gives (1, 1).
            if (mn > Tolerance) offset = Vec2f{m.x * r / mn, m.y * r / mn};
        }
    } else if (c < -Tolerance) {
        // An inner corner: the point r from both lines.
        const Vec2f s{n.x + next.m_n.x, n.y + next.m_n.y};
        // With unit normals s has the same dot product with both, so one scale serves both lines:
        // n = (0, 1), next normal (-1, 0), r = 2 gives (-2, 2). Nearly opposite normals keep the
        // plain r * n offset.
        const float sn = Dot(s, n);
        if (sn > Tolerance) offset = Vec2f{s.x * r / sn, s.y * r / sn};
    }
    return Vec3f{e.x + offset.x, e.y + offset.y, e.z};
}

} // namespace Ostra
