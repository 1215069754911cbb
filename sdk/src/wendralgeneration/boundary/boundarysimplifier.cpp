/*
 * Thins the graph's polylines in two stages: Run takes the types below BoundaryEdge_OtherColour
 * first, without obstacles, then the others floor by floor, with polylines whose boxes meet theirs
 * as obstacles. SimplifyPolyline cuts a polyline into spans with fixed ends, and SimplifySpan
 * splits a span at its worst node until the tolerances hold. The inner nodes then go at once if
 * the span is straight; otherwise Decimate removes them one or two at a time, testing for nodes in
 * the way. Obstacles must be set before a polyline is simplified, and m_heap serves one Decimate
 * call at a time.
 */
#include "wendralgeneration/boundary/boundarysimplifier.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"

#include <cfloat>

namespace Ostra {

namespace {
constexpr float ChordExtension = 50.0f;

struct Point3 {
    float x, y, z;
};
Point3 At(const BoundaryNode &n) {
    return {n.m_x, n.m_y, n.m_altitude};
}

// The chord from a to b, extended by 50 beyond each end along its 3D direction.
struct Chord {
    Point3 a, b;
    Chord(const BoundaryNode &from, const BoundaryNode &to) {
        a = At(from);
        b = At(to);
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // From (0,0,0) to (30,40,0) the length is 50 and k is 1, so the chord runs from
        // (-30,-40,0) to (60,80,0). Nodes projecting slightly past an end are thus still measured.
        // Coinciding ends leave a chord of zero length.
        if (length > 0.0f) {
            const float k = ChordExtension / length;
            a = {a.x - dx * k, a.y - dy * k, a.z - dz * k};
            b = {b.x + dx * k, b.y + dy * k, b.z + dz * k};
        }
        // Ordered by x, then y, then altitude, so that both directions give the same chord.
        if (b.x < a.x || (b.x == a.x && (b.y < a.y || (b.y == a.y && b.z < a.z)))) {
            const Point3 t = a;
            a = b;
            b = t;
        }
    }
    // The closest point on the chord; false when it falls outside.
    bool Closest(const Point3 &p, Point3 &out) const {
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float length2 = dx * dx + dy * dy + dz * dz;
        // A chord of no length acts as a point, which also avoids dividing by zero.
        if (length2 == 0.0f) {
            out = a;
            return true;
        }
        const float t = ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / length2;
        if (t < 0.0f || t > 1.0f) return false;
        out = {a.x + dx * t, a.y + dy * t, a.z + dz * t};
        return true;
    }
};

// 2D: the parameter of p's projection on segment s0 s1 and its squared distance to it.
bool ProjectOnSegment(float px, float py, float ax, float ay, float bx, float by, float &distance2) {
    const float dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    // On false, distance2 is left untouched. For the point (1,1) and the segment (0,0) to (4,0), t
    // is 4/16 = 0.25 and distance2 is 1.
    if (length2 == 0.0f) return false;
    const float t = ((px - ax) * dx + (py - ay) * dy) / length2;
    if (t < 0.0f || t > 1.0f) return false;
    const float cx = ax + dx * t - px, cy = ay + dy * t - py;
    distance2 = cx * cx + cy * cy;
    return true;
}

// Twice the signed area of the triangle a b c: (0,0), (2,0), (0,2) gives 4, and swapping b and c
// gives -4. The products are 64-bit integers, so a zero means exactly collinear.
i64 Cross(const BoundaryVertex &a, const BoundaryVertex &b, const BoundaryVertex &c) {
    return i64(b.m_x - a.m_x) * (c.m_y - a.m_y) - i64(b.m_y - a.m_y) * (c.m_x - a.m_x);
}

// Breaks ties between equal altitude errors by position, so the chosen node does not depend on the
// walking direction.
bool LessXYZ(const BoundaryNode &a, const BoundaryNode &b) {
    if (a.m_x != b.m_x) return a.m_x < b.m_x;
    if (a.m_y != b.m_y) return a.m_y < b.m_y;
    return a.m_altitude < b.m_altitude;
}
} // namespace

BoundarySimplifier::BoundarySimplifier(BoundaryGraph &graph) : m_graph(graph) {
    const GeneratorParameters &p = graph.GetSystem().GetParameters();
    const float pixel = p.m_pixelSize > 0.0f ? p.m_pixelSize : 1.0f;
    m_altitudeTolerance = p.m_verticalAccuracy;
    // Lateral tolerances are in pixels, while the altitude one is used unscaled. With a pixel size
    // of 0.5, an extra tolerance of 1 and a simplification tolerance of 0.5, the one-sided value
    // is 2.75 and the lateral one 3.
    m_oneSidedTolerance = p.m_advanced.m_superSmoothExtraTolerance / pixel + 0.75f;
    m_lateralTolerance =
        (p.m_advanced.m_simplifiationTolerance + p.m_advanced.m_superSmoothExtraTolerance) / pixel;
}

Box2f BoundarySimplifier::BoxOf(const BoundaryPolyline &polyline) {
    // The default box must be inverted, or the first node would not set all four sides.
    Box2f box;
    for (const BoundaryNode *n = polyline.m_first; n; n = n->m_next) {
        box.m_minX = n->m_x < box.m_minX ? n->m_x : box.m_minX;
        box.m_minY = n->m_y < box.m_minY ? n->m_y : box.m_minY;
        box.m_maxX = n->m_x > box.m_maxX ? n->m_x : box.m_maxX;
        box.m_maxY = n->m_y > box.m_maxY ? n->m_y : box.m_maxY;
    }
    return box;
}

bool BoundarySimplifier::Run() {
    const GeneratorCellDescriptor &d = m_graph.GetDescriptor();
    for (BoundaryPolyline *p : m_graph.GetPolylines()) {
        // Two nodes or fewer leave nothing between the ends to remove.
        if (p->m_type >= BoundaryEdge_OtherColour || p->m_nodeCount <= 2) continue;
        m_obstacles.Clear();
        if (!SimplifyPolyline(*p)) {
            OSTRA_LOG_WARNING("Could not simplify polyline %i at cell %i,%i", p->m_index, d.cellX, d.cellY);
            return false;
        }
    }
    Array<BoundaryPolyline *> gathered;
    Array<Box2f> boxes;
    for (const BoundaryFloor &floor : m_graph.GetFloors()) {
        gathered.Clear();
        boxes.Clear();
        for (const BoundaryContour *c = floor.m_firstContour; c; c = c->m_nextInFloor)
            for (const BoundaryPolylineRef *r = c->m_firstRef; r; r = r->m_next) {
                // A polyline referenced in both directions is gathered through its forward
                // reference only.
                if (r->m_reversed && r->m_polyline->m_type == BoundaryEdge_OtherColour) continue;
                if (!gathered.PushBack(r->m_polyline) || !boxes.PushBack(BoxOf(*r->m_polyline))) {
                    m_outOfMemory = true;
                    return false;
                }
            }
        for (uptr i = 0; i < gathered.GetSize(); ++i) {
            BoundaryPolyline &p = *gathered[i];
            if (p.m_type < BoundaryEdge_OtherColour || p.m_nodeCount <= 2) continue;
            m_obstacles.Clear();
            // The first stage is finished by now, so its polylines act as obstacles in their final
            // shape. A polyline can be gathered twice, hence the pointer test beside j != i: it
            // must not become its own obstacle.
            for (uptr j = 0; j < gathered.GetSize(); ++j)
                if (j != i && gathered[j] != &p && boxes[j].Intersects(boxes[i]) &&
                    !m_obstacles.PushBack(gathered[j])) {
                    m_outOfMemory = true;
                    return false;
                }
            if (!SimplifyPolyline(p) || m_outOfMemory) return false;
            // Removing nodes can shrink the box, and later polylines of this floor are tested
            // against it.
            boxes[i] = BoxOf(p);
        }
    }
    // HeapPush only raises the flag, so a refusal in the first stage is noticed in the floor loop
    // or here.
    return !m_outOfMemory;
}

bool BoundarySimplifier::SimplifyPolyline(BoundaryPolyline &polyline) {
    if (!polyline.m_closed) {
        SimplifySpan(polyline, polyline.m_first, polyline.m_last);
        return true;
    }
    BoundaryNode *fixed[3] = {nullptr, nullptr, nullptr};
    u32 fixedCount = 0;
    for (BoundaryNode *n = polyline.m_first; n; n = n->m_next)
        if (n->m_vertex->m_type == BoundaryVertex_Junction) {
            if (fixedCount < 2) fixed[fixedCount] = n;
            ++fixedCount;
        }
    // Without a junction, the extreme vertices by x, then y, serve as fixed ends, whichever node
    // the ring starts at. It fails if they are one node, as when all nodes share a position.
    if (fixedCount == 0) {
        BoundaryNode *smallest = nullptr, *largest = nullptr;
        const auto less = [](const BoundaryNode &a, const BoundaryNode &b) {
            return a.m_vertex->m_x < b.m_vertex->m_x ||
                   (a.m_vertex->m_x == b.m_vertex->m_x && a.m_vertex->m_y < b.m_vertex->m_y);
        };
        for (BoundaryNode *n = polyline.m_first; n; n = n->m_next) {
            if (!smallest || less(*n, *smallest)) smallest = n;
            if (!largest || less(*largest, *n)) largest = n;
        }
        if (!smallest || !largest || smallest == largest) return false;
        SimplifySpan(polyline, smallest, largest);
        SimplifySpan(polyline, largest, smallest);
        return true;
    }
    if (fixedCount == 1) {
        BoundaryNode *f = fixed[0], *farthest = nullptr;
        // Starting below zero lets even a node at the junction's own position qualify, so only a
        // ring with no other node fails.
        float best = -1.0f;
        for (BoundaryNode *n = polyline.m_first; n; n = n->m_next) {
            if (n == f) continue;
            const float dx = n->m_x - f->m_x, dy = n->m_y - f->m_y, d2 = dx * dx + dy * dy;
            if (d2 > best) {
                best = d2;
                farthest = n;
            }
        }
        if (!farthest) return false;
        SimplifySpan(polyline, f, farthest);
        SimplifySpan(polyline, farthest, f);
        return true;
    }
    // Several junctions: the spans between consecutive ones, the last back to the first. The next
    // junction is looked up after each span, whose removals never touch a junction.
    BoundaryNode *first = nullptr;
    for (BoundaryNode *n = polyline.m_first; n; n = n->m_next)
        if (n->m_vertex->m_type == BoundaryVertex_Junction) {
            first = n;
            break;
        }
    BoundaryNode *from = first;
    // Junctions A, B, C give the spans A-B, B-C and C-A. At least two junctions exist here, so the
    // inner search always meets one.
    for (u32 i = 0; i < fixedCount; ++i) {
        BoundaryNode *to = from->m_next ? from->m_next : polyline.m_first;
        while (to->m_vertex->m_type != BoundaryVertex_Junction)
            to = to->m_next ? to->m_next : polyline.m_first;
        SimplifySpan(polyline, from, to);
        from = to;
    }
    return true;
}

// Unlinks the node and moves m_first or m_last when it was at an end. The caller must have read
// the node's neighbours beforehand.
void BoundarySimplifier::Remove(BoundaryPolyline &polyline, BoundaryNode *node) {
    (node->m_prev ? node->m_prev->m_next : polyline.m_first) = node->m_next;
    (node->m_next ? node->m_next->m_prev : polyline.m_last) = node->m_prev;
    --polyline.m_nodeCount;
    m_graph.FreeNode(node);
}

void BoundarySimplifier::SimplifySpan(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to) {
    if (from == to) return;
    const auto next = [&](BoundaryNode *n) {
        return n->m_next ? n->m_next : polyline.m_closed ? polyline.m_first : nullptr;
    };
    const i32 type = polyline.m_type;
    // Cell borders count as straight whatever their coordinates, so only altitude can split them.
    const bool border = type >= BoundaryEdge_CellBorderPlusX && type <= BoundaryEdge_CellBorderMinusY;
    const bool oneSided = type == BoundaryEdge_Wall || type == BoundaryEdge_HoleErosion;
    // For the remaining types t is 0, so any measurable sideways deviation splits the span.
    const float t = oneSided || type == BoundaryEdge_OtherColour ? m_lateralTolerance : 0.0f;
    const Chord chord(*from, *to);

    bool straight = border;
    if (!straight) {
        bool sameX = from->m_x == to->m_x, sameY = from->m_y == to->m_y;
        for (BoundaryNode *n = next(from); n && n != to; n = next(n)) {
            sameX = sameX && n->m_x == from->m_x;
            sameY = sameY && n->m_y == from->m_y;
        }
        straight = sameX || sameY;
    }
    BoundaryNode *altitudeNode = nullptr, *lateralNode = nullptr, *leftNode = nullptr;
    float altitudeError = -1.0f, lateral = -1.0f, left = -1.0f;
    const float cdx = chord.b.x - chord.a.x, cdy = chord.b.y - chord.a.y;
    for (BoundaryNode *n = next(from); n && n != to; n = next(n)) {
        Point3 c;
        // A node projecting beyond even the extended chord is not measured and cannot become a
        // split point.
        if (!chord.Closest(At(*n), c)) continue;
        const float e = (c.z - n->m_altitude) * (c.z - n->m_altitude);
        if (e > altitudeError || (e == altitudeError && altitudeNode && LessXYZ(*altitudeNode, *n))) {
            altitudeError = e;
            altitudeNode = n;
        }
        if (straight) continue;
        const float d2 = (c.x - n->m_x) * (c.x - n->m_x) + (c.y - n->m_y) * (c.y - n->m_y);
        if (d2 > lateral) {
            lateral = d2;
            lateralNode = n;
        }
        if (oneSided && cdx * (n->m_y - chord.a.y) - cdy * (n->m_x - chord.a.x) > 0.0f && d2 > left) {
            left = d2;
            leftNode = n;
        }
    }
    // The split node ends both halves and so survives. It lies strictly between from and to, so
    // each half has fewer inner nodes and the recursion ends.
    const auto split = [&](BoundaryNode *at) {
        SimplifySpan(polyline, from, at);
        SimplifySpan(polyline, at, to);
    };
    if (!straight) {
        // Shape is checked before altitude. Errors are squared, hence the squared tolerances: with
        // 2.75 the limit is 7.5625, so a node 3 pixels off (9) splits and one 2.5 off (6.25) does
        // not.
        if (oneSided && leftNode && left > m_oneSidedTolerance * m_oneSidedTolerance) return split(leftNode);
        if (lateralNode && lateral > t * t) return split(lateralNode);
    }
    if (altitudeNode && altitudeError > m_altitudeTolerance * m_altitudeTolerance) return split(altitudeNode);
    if (straight) {
        for (BoundaryNode *n = next(from); n && n != to;) {
            BoundaryNode *after = next(n);
            // The successor was read first because Remove gives the node back to the graph.
            Remove(polyline, n);
            n = after;
        }
        return;
    }
    Decimate(polyline, from, to);
}

// Tells whether node m stands in the way of replacing p, n, q by a shortcut: m lies in the
// triangle they form or close to the new segment s0 s1.
bool BoundarySimplifier::Blocks(const BoundaryNode &m, const BoundaryNode &p, const BoundaryNode &n,
                                const BoundaryNode &q, const BoundaryNode &s0, const BoundaryNode &s1,
                                bool obstacle) const {
    const BoundaryVertex &mv = *m.m_vertex;
    const bool onEnd = obstacle && ((mv.m_x == p.m_vertex->m_x && mv.m_y == p.m_vertex->m_y) ||
                                    (mv.m_x == q.m_vertex->m_x && mv.m_y == q.m_vertex->m_y));
    if (!onEnd) {
        CoordPos a{p.m_vertex->m_x, p.m_vertex->m_y}, b{n.m_vertex->m_x, n.m_vertex->m_y},
            c{q.m_vertex->m_x, q.m_vertex->m_y};
        // Swaps two corners when needed so that the triangle reaches the test with a non-negative
        // area.
        if (Cross(*p.m_vertex, *n.m_vertex, *q.m_vertex) < 0) {
            const CoordPos t = b;
            b = c;
            c = t;
        }
        if (Intersections::IsPointInTriangleCoordPos({mv.m_x, mv.m_y}, a, b, c)) return true;
    }
    float d2 = 0.0f;
    // The limit applies to the squared distance: (1,0) against the segment (0,0) to (1,1) gives
    // 0.5 and blocks.
    return ProjectOnSegment(m.m_x, m.m_y, s0.m_x, s0.m_y, s1.m_x, s1.m_y, d2) && d2 <= 0.501f;
}

bool BoundarySimplifier::SpanBlocks(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to,
                                    const BoundaryNode &p, const BoundaryNode &n, const BoundaryNode &q,
                                    const BoundaryNode &s0, const BoundaryNode &s1) const {
    // Tests from and to as well as the nodes between them. The corners and segment ends are left
    // out, since they would block themselves.
    for (BoundaryNode *m = from;; m = m->m_next ? m->m_next : polyline.m_first) {
        if (m != &p && m != &n && m != &q && m != &s0 && m != &s1 && Blocks(*m, p, n, q, s0, s1, false))
            return true;
        if (m == to || (!m->m_next && !polyline.m_closed)) break;
    }
    return false;
}

bool BoundarySimplifier::OutsideBlocks(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to,
                                       const BoundaryNode &p, const BoundaryNode &n, const BoundaryNode &q,
                                       const BoundaryNode &s0, const BoundaryNode &s1) const {
    // Covers the nodes SpanBlocks does not, those strictly outside from and to. The corners lie
    // within the span, so no exclusions are needed; on an open polyline from must come before to.
    if (polyline.m_closed) {
        for (BoundaryNode *m = to->m_next ? to->m_next : polyline.m_first; m != from;
             m = m->m_next ? m->m_next : polyline.m_first)
            if (Blocks(*m, p, n, q, s0, s1, false)) return true;
        return false;
    }
    for (BoundaryNode *m = polyline.m_first; m != from; m = m->m_next)
        if (Blocks(*m, p, n, q, s0, s1, false)) return true;
    for (BoundaryNode *m = to->m_next; m; m = m->m_next)
        if (Blocks(*m, p, n, q, s0, s1, false)) return true;
    return false;
}

bool BoundarySimplifier::ObstacleBlocks(const BoundaryNode &p, const BoundaryNode &n, const BoundaryNode &q,
                                        const BoundaryNode &s0, const BoundaryNode &s1) const {
    for (const BoundaryPolyline *o : m_obstacles)
        for (const BoundaryNode *m = o->m_first; m; m = m->m_next)
            if (Blocks(*m, p, n, q, s0, s1, true)) return true;
    return false;
}

void BoundarySimplifier::HeapPush(const HeapEntry &e) {
    if (!m_heap.PushBack(e)) {
        m_outOfMemory = true;
        return;
    }
    // A binary heap with the largest key on top; the parent of entry 4 is entry 1. If the push was
    // refused, the node is simply not queued.
    for (uptr i = m_heap.GetSize() - 1; i > 0 && m_heap[(i - 1) / 2].key < m_heap[i].key; i = (i - 1) / 2) {
        const HeapEntry t = m_heap[i];
        m_heap[i] = m_heap[(i - 1) / 2];
        m_heap[(i - 1) / 2] = t;
    }
}

BoundarySimplifier::HeapEntry BoundarySimplifier::HeapPop() {
    // The heap must not be empty. The last entry replaces the top and sinks below larger children;
    // popping a sole entry leaves size 0 and the loop stops at once.
    const HeapEntry top = m_heap[0];
    m_heap[0] = m_heap.Back();
    m_heap.PopBack();
    const uptr size = m_heap.GetSize();
    for (uptr i = 0;;) {
        uptr m = i;
        const uptr l = 2 * i + 1, r = l + 1;
        if (l < size && m_heap[m].key < m_heap[l].key) m = l;
        if (r < size && m_heap[m].key < m_heap[r].key) m = r;
        if (m == i) break;
        const HeapEntry t = m_heap[i];
        m_heap[i] = m_heap[m];
        m_heap[m] = t;
        i = m;
    }
    return top;
}

// Removes inner nodes in order of their distance from the chord, farthest first. Keys are not
// updated as neighbours vanish, and a refused node is not queued again. from and to always stay.
void BoundarySimplifier::Decimate(BoundaryPolyline &polyline, BoundaryNode *from, BoundaryNode *to) {
    const auto next = [&](BoundaryNode *n) {
        return n->m_next ? n->m_next : polyline.m_closed ? polyline.m_first : nullptr;
    };
    const auto prev = [&](BoundaryNode *n) {
        return n->m_prev ? n->m_prev : polyline.m_closed ? polyline.m_last : nullptr;
    };
    const Chord chord(*from, *to);
    m_heap.Clear();
    u32 between = 0;
    for (BoundaryNode *n = next(from); n && n != to; n = next(n)) {
        ++between;
        float d2 = 0.0f;
        // A node that does not project onto the chord is counted but not queued, so it can go only
        // together with a neighbour.
        if (ProjectOnSegment(n->m_x, n->m_y, chord.a.x, chord.a.y, chord.b.x, chord.b.y, d2))
            HeapPush({n, d2});
    }
    const bool junctionEnds = polyline.m_type == BoundaryEdge_OtherColour &&
                              from->m_vertex->m_type == BoundaryVertex_Junction &&
                              to->m_vertex->m_type == BoundaryVertex_Junction;
    // Finds an obstacle edge already joining p and q, in either direction. It matters when the
    // last inner node would go: the remaining edge would then coincide with that obstacle's edge.
    const auto direct = [&](const BoundaryNode &p, const BoundaryNode &q) {
        for (const BoundaryPolyline *o : m_obstacles)
            for (const BoundaryNode *m = o->m_first; m && m->m_next; m = m->m_next)
                if ((m->m_vertex == p.m_vertex && m->m_next->m_vertex == q.m_vertex) ||
                    (m->m_vertex == q.m_vertex && m->m_next->m_vertex == p.m_vertex))
                    return true;
        return false;
    };
    const auto collinear = [](const BoundaryNode &a, const BoundaryNode &b, const BoundaryNode &c) {
        return Cross(*a.m_vertex, *b.m_vertex, *c.m_vertex) == 0;
    };
    // The node pairs a removal may take; nodes removed with a neighbour lose their heap entry.
    while (!m_heap.IsEmpty()) {
        BoundaryNode *n = HeapPop().node;
        // An entry can outlive its node when the node went as a neighbour's partner. This relies
        // on FreeNode leaving the node readable with m_removed set.
        if (n->m_removed) continue;
        BoundaryNode *p = prev(n), *q = next(n);
        if (!p || !q) continue;
        // The triangle has no area, so the removal needs no blocking tests.
        if (collinear(*p, *n, *q)) {
            Remove(polyline, n);
            --between;
            continue;
        }
        if (OutsideBlocks(polyline, from, to, *p, *n, *q, *p, *q) || ObstacleBlocks(*p, *n, *q, *p, *q) ||
            (junctionEnds && between == 1 && direct(*p, *q)))
            continue;
        if (q != to) {
            BoundaryNode *r = next(q);
            // If the node after q blocks the shortcut p-q, n and q are tried together, giving p-r.
            // Since q is not to, r is at most to and no span end is lost. When the pair is
            // refused, n stays.
            if (r && Blocks(*r, *p, *n, *q, *p, *q, false)) {
                if (collinear(*p, *n, *r) || (!SpanBlocks(polyline, from, to, *p, *n, *r, *p, *r) &&
                                              !ObstacleBlocks(*p, *n, *r, *p, *r))) {
                    Remove(polyline, n);
                    Remove(polyline, q);
                    between -= 2;
                }
                continue;
            }
        }
        // The mirror case: the node before p blocks, so p and n are tried together, giving o-q.
        if (p != from) {
            BoundaryNode *o = prev(p);
            if (o && Blocks(*o, *p, *n, *q, *p, *q, false)) {
                if (collinear(*o, *n, *q) || (!SpanBlocks(polyline, from, to, *o, *n, *q, *o, *q) &&
                                              !ObstacleBlocks(*o, *n, *q, *o, *q))) {
                    Remove(polyline, p);
                    Remove(polyline, n);
                    between -= 2;
                }
                continue;
            }
        }
        // The immediate neighbours are clear; the rest of the span has the last say.
        if (!SpanBlocks(polyline, from, to, *p, *n, *q, *p, *q)) {
            Remove(polyline, n);
            --between;
        }
    }
}

} // namespace Ostra
