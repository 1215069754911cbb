#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"

namespace Ostra {

// A border half-edge as a slide along it sees it: taken forward or reversed so that u runs along
// the slide, with the inward normal of the half-edge taken forward in both cases.
struct SlideBorderEdge {
    NavHalfEdgeRawPtr m_halfEdge;
    Vec3f m_start, m_end;
    float m_length = 0.0f; // horizontal
    float m_slope = 0.0f;  // altitude change per horizontal unit
    Vec2f m_u;             // zero for an edge without length
    Vec2f m_n;

    static SlideBorderEdge Of(const NavHalfEdgeRawPtr &halfEdge, bool reversed);
    bool IsValid() const { return m_halfEdge.IsValid(); }
    // The same edge taken the other way; the normal stays.
    SlideBorderEdge Reversed() const;
    // How far P lies inside the edge's line.
    float Inside(const Vec3f &p) const { return (p.x - m_start.x) * m_n.x + (p.y - m_start.y) * m_n.y; }
    // P moved along the normal to at least `push` inside the line.
    void PushOut(Vec3f &p, float push) const;
};

// The point at distance r from both the current edge and the next one where the slide changes
// edge; w is the normal of the move on the side the slide turns towards.
Vec3f ComputeSlideCornerPoint(const SlideBorderEdge &current, const SlideBorderEdge &next, const Vec2f &w,
                              float r);

} // namespace Ostra
