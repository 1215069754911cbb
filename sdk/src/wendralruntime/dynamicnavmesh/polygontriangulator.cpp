/*
 * Triangulates a polygon with holes by joining all its contours into one linked ring of nodes and
 * cutting ears off that ring. Initialize must succeed first: it checks the input, copies the
 * vertices, rings each contour and bridges the holes from right to left. Triangulate then shrinks
 * the ring, with the caller holding the remaining count and start node between calls. Nodes refer
 * to vertices by index, and several nodes can stand on one vertex once bridges exist, so tests for
 * the same place compare vertex indices rather than nodes.
 */
#include "wendralruntime/dynamicnavmesh/polygontriangulator.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/dynamicnavmesh/dynamictriangulation.h"
#include "wendralruntime/log/log.h"

#include <cfloat>

namespace Ostra {

namespace {

// > 0 when c lies left of a->b.
i64 TriangulatorOrient(const CoordPos &a, const CoordPos &b, const CoordPos &c) {
    // Operands are widened to 64 bits before subtracting, so neither the differences nor the
    // products overflow. For a = (0,0), b = (4,0), c = (0,4) the result is 4 x 4 - 0 = 16, a left
    // turn.
    return (i64(b.x) - a.x) * (i64(c.y) - a.y) - (i64(b.y) - a.y) * (i64(c.x) - a.x);
}

// Sort key of one hole: the position of its rightmost vertex and the node standing there, from
// which the bridge is cast.
struct TriangulatorHoleEntry {
    i32 x;
    i32 y;
    u16 node;
};

} // namespace

const CoordPos &PolygonTriangulator::Pos(u16 node) const {
    return m_input->m_vertices[m_nodes[node].m_vertex];
}

void PolygonTriangulator::ComputeReflex(u16 node) {
    const CoordPos &p = Pos(m_nodes[node].m_previous), &c = Pos(node), &n = Pos(m_nodes[node].m_next);
    // Positive for a left turn in the ring: previous (0,0), node (4,0), next (4,4) gives 0 - (-4 x
    // 4) = 16, so convex. A straight run gives 0 and counts as reflex, so a flat corner is never
    // clipped as an ear.
    const i64 turn = (i64(p.y) - c.y) * (i64(n.x) - c.x) - (i64(p.x) - c.x) * (i64(n.y) - c.y);
    m_nodes[node].m_reflex = turn < 1 ? 1 : 0;
}

void PolygonTriangulator::LinkSameVertex(u16 node) {
    // The first node on a vertex becomes the head and links to itself; later ones are inserted
    // right after the head, which keeps the list circular. The node's vertex must be set before
    // this, and each node linked once.
    u16 &head = m_vertexNode[m_nodes[node].m_vertex];
    if (head == NoNode) {
        head = node;
        m_nodes[node].m_sameVertex = node;
    } else {
        m_nodes[node].m_sameVertex = m_nodes[head].m_sameVertex;
        m_nodes[head].m_sameVertex = node;
    }
}

void PolygonTriangulator::RingContour(const TriangulatorInputPolygon::Contour &contour, u16 first) {
    const u16 count = u16(contour.m_indices.GetSize());
    for (u16 k = 0; k < count; ++k) {
        RingNode &node = m_nodes[first + k];
        node.m_vertex = u16(contour.m_indices[k]);
        node.m_userWord = k < contour.m_userWords.GetSize() ? contour.m_userWords[k] : 0;
        // Indices wrap within the contour: with first = 10 and count = 4, node 10 has previous 13
        // and node 13 has next 10. A one-point contour links to itself both ways.
        node.m_next = u16(first + (k + 1) % count);
        node.m_previous = u16(first + (k + count - 1) % count);
        LinkSameVertex(u16(first + k));
    }
    // A second pass, because the turn at a node needs the vertices of both neighbours to be filled
    // in.
    for (u16 k = 0; k < count; ++k)
        ComputeReflex(u16(first + k));
}

int PolygonTriangulator::Initialize() {
    m_triangulation->Clear();
    m_nodes.Clear();
    m_vertexNode.Clear();
    m_ringLength = 0;
    const uptr vertexCount = m_input->m_vertices.GetSize();
    // Vertex indices are kept in 16 bits and NoNode is reserved as the empty mark, so the count
    // must stay below it.
    if (vertexCount >= NoNode) return 0;
    // A refused vertex would shift every later index: the polygon fails instead.
    for (const CoordPos &p : m_input->m_vertices) {
        if (p.x < 0 || p.x > 255 || p.y < 0 || p.y > 255) {
            OSTRA_LOG_ERROR("Invalid coordinates : %d - %d", p.x, p.y);
            return 0;
        }
        if (m_triangulation->AddVertex(p, FLT_MAX) == DynamicTriangulation::Invalid) return 0;
    }
    // Sorting indices by position brings equal positions side by side for the duplicate check and
    // leaves the input order alone, which the contours' indices refer to.
    Array<u32> order;
    if (!order.Resize(vertexCount)) return 0;
    for (uptr i = 0; i < vertexCount; ++i)
        order[i] = u32(i);
    const CoordPos *positions = m_input->m_vertices.GetData();
    QuickSort(order.GetData(), 0, vertexCount, [positions](u32 a, u32 b) {
        return positions[a].x != positions[b].x ? positions[a].x < positions[b].x
                                                : positions[a].y < positions[b].y;
    });
    for (uptr i = 1; i < vertexCount; ++i)
        if (positions[order[i]] == positions[order[i - 1]]) return 0;

    const uptr exteriorCount = m_input->m_exterior.m_indices.GetSize();
    uptr size = exteriorCount;
    // Two extra nodes per hole are reserved for the copies a bridge makes. A 4-point exterior with
    // one 4-point hole reserves 4 + 4 + 2 = 10.
    for (const TriangulatorInputPolygon::Contour &hole : m_input->m_holes)
        size += hole.m_indices.GetSize() + 2;
    if (exteriorCount < 3 || size >= NoNode) return 0;
    // Indices are checked before RingContour narrows them to 16 bits and uses them to address the
    // vertex arrays.
    for (u32 v : m_input->m_exterior.m_indices)
        if (v >= vertexCount) return 0;
    for (const TriangulatorInputPolygon::Contour &hole : m_input->m_holes) {
        if (hole.m_indices.IsEmpty()) return 0;
        for (u32 v : hole.m_indices)
            if (v >= vertexCount) return 0;
    }
    if (!m_nodes.Resize(size) || !m_vertexNode.Resize(vertexCount)) return 0;
    for (u16 &head : m_vertexNode)
        head = NoNode;

    // The exterior takes the first nodes, and bridging never takes node 0 out of the ring, so the
    // walks over the whole ring can start and stop at node 0.
    RingContour(m_input->m_exterior, 0);
    Array<TriangulatorHoleEntry> holes;
    if (!holes.Reserve(m_input->m_holes.GetSize())) return 0;
    u16 first = u16(exteriorCount);
    for (const TriangulatorInputPolygon::Contour &hole : m_input->m_holes) {
        RingContour(hole, first);
        u16 best = first;
        for (u16 k = first; k < first + hole.m_indices.GetSize(); ++k) {
            const CoordPos &p = Pos(k), &b = Pos(best);
            // Picks the rightmost vertex, and the lowest of those on equal x.
            if (p.x > b.x || (p.x == b.x && p.y < b.y)) best = k;
        }
        holes.PushBack({Pos(best).x, Pos(best).y, best});
        first = u16(first + hole.m_indices.GetSize());
    }
    // The list is consumed from the back, so the hole reaching furthest right is bridged first.
    // Whatever a later hole's ray meets further right, including another hole, is then already
    // part of the ring. On equal x the lower vertex comes last and so goes first.
    QuickSort(holes.GetData(), 0, holes.GetSize(),
              [](const TriangulatorHoleEntry &a, const TriangulatorHoleEntry &b) {
                  return a.x != b.x ? a.x < b.x : a.y > b.y;
              });
    u16 freeNode = first;
    for (uptr h = holes.GetSize(); h-- > 0;)
        if (!BridgeHole(holes[h].node, freeNode)) return 0;
    // Contour nodes come first and each bridge takes two more, while touching rings take none, so
    // the next free index equals the ring's length.
    m_ringLength = freeNode;

    // Counts the ring by walking it, as a consistency check; the bound on the steps ends the walk
    // even if the links never lead back to node 0.
    uptr walked = 0;
    u16 n = 0;
    do {
        n = m_nodes[n].m_next;
        ++walked;
    } while (n != 0 && walked <= size);
    if (walked != m_ringLength) DumpPolygon();
    return 1;
}

// Several nodes can share a vertex after bridging, each owning one sector of the angle around it;
// this goes round them to find the sector p falls in. It relies on the reflex flags and the
// same-vertex list being up to date.
u16 PolygonTriangulator::FindNodeSeeing(u16 node, const CoordPos &p) const {
    u16 n = node;
    do {
        const RingNode &r = m_nodes[n];
        const CoordPos &c = Pos(n);
        const i64 toNext = TriangulatorOrient(c, Pos(r.m_next), p),
                  toPrevious = TriangulatorOrient(c, Pos(r.m_previous), p);
        // In a convex corner p must be strictly inside both sides; in a reflex one, being on the
        // inner side of either is enough. With previous (0,0), node (4,0) and next (4,4), p =
        // (1,2) gives 12 to the next and -8 to the previous, so it is seen.
        const bool sees = r.m_reflex == 0 ? toNext > 0 && toPrevious < 0 : toNext >= 0 || toPrevious <= 0;
        if (sees) return n;
        n = r.m_sameVertex;
    } while (n != node && n != NoNode);
    return NoNode;
}

// Casts the ray from M (the hole node's position) along +x: the nearest edge or vertex of the ring it
// hits. On an edge hit, x = hitNum / hitDen at M's y and `candidate` is the edge's end further along
// x; on a vertex hit, that vertex. False when nothing is hit.
bool PolygonTriangulator::CastRayFromHole(u16 holeNode, u16 &candidate, i64 &hitNum, i64 &hitDen,
                                          bool &edgeHit) const {
    const CoordPos m = Pos(holeNode);
    // The best hit so far: x = hitNum / hitDen on the ray; edge hits carry their crossing.
    bool found = false, anyEdge = false;
    hitNum = 0, hitDen = 1;
    i64 edgeNum = 0, edgeDen = 1; // of the best edge hit
    i64 vertexX = INT64_MAX;      // of the best vertex hit
    edgeHit = false;
    candidate = NoNode;
    u16 a = 0;
    do {
        const u16 b = m_nodes[a].m_next;
        const CoordPos &pa = Pos(a), &pb = Pos(b);
        // Only edges that rise or lie flat count, and M must be on their left or on them: the
        // interior is left of a counter-clockwise ring, so a ray towards +x leaves it through such
        // an edge.
        if (pa.y <= m.y && m.y <= pb.y && !(pa.x < m.x && pb.x < m.x) && TriangulatorOrient(m, pa, pb) >= 0) {
            if (pa.y < m.y && m.y < pb.y) {
                const i64 den = i64(pb.y) - pa.y;
                // The crossing is kept as an exact fraction. For (10,0) to (20,10) with M at y =
                // 4, den = 10 and num = 10 x 10 + 4 x 10 = 140, so x = 14. Here den is positive,
                // so hits can be compared by cross-multiplying.
                const i64 num = i64(pa.x) * den + (i64(m.y) - pa.y) * (i64(pb.x) - pa.x);
                if (!found || num * hitDen < hitNum * den) {
                    found = edgeHit = anyEdge = true;
                    hitNum = edgeNum = num;
                    hitDen = edgeDen = den;
                    candidate = pa.x > pb.x ? a : b;
                }
            } else {
                // One end lies on the ray; if both do, the one with the smaller x is taken.
                const u16 v = pa.y == m.y && (pb.y != m.y || pa.x < pb.x) ? a : b;
                const i64 x = Pos(v).x;
                // A vertex wins a tie with an edge: x = 14 against 140 / 10 passes as 140 <= 140,
                // while an edge needs a strictly smaller x to replace a vertex.
                if (x >= m.x && x < vertexX && (!anyEdge || x * edgeDen <= edgeNum)) {
                    found = true;
                    edgeHit = false;
                    vertexX = x;
                    hitNum = x;
                    hitDen = 1;
                    candidate = v;
                }
            }
        }
        a = b;
    } while (a != 0);
    return found;
}

// A vertex inside the triangle M, I, P (I the edge hit x = ix / den, P the candidate) would hide P
// from M: of those, the one nearest the ray (the candidate when there is none).
u16 PolygonTriangulator::NearestInHitTriangle(u16 holeNode, u16 candidate, i64 ix, i64 den) const {
    const CoordPos m = Pos(holeNode);
    const CoordPos &p = Pos(candidate);
    // Everything is scaled by den so that the hit point is an integer too: with den = 10 and ix =
    // 140, a vertex at (12,5) becomes (120,50).
    const i64 mx = i64(m.x) * den, my = i64(m.y) * den, px = i64(p.x) * den, py = i64(p.y) * den;
    const i64 iy = i64(m.y) * den;
    // Positive when P lies above the ray, negative below; it gives the triangle's winding and thus
    // the sign the inside test expects.
    const i64 side = (ix - mx) * (py - my) - (iy - my) * (px - mx);
    i64 boxMaxX = ix > px ? ix : px, boxMinY = my < py ? my : py, boxMaxY = my > py ? my : py;
    u16 best = candidate;
    u16 n = 0;
    do {
        const CoordPos &r = Pos(n);
        const u16 vertex = m_nodes[n].m_vertex;
        // Compared by vertex, since bridge copies of M or P are separate nodes at the same place
        // and would otherwise count as blocking.
        if (vertex != m_nodes[holeNode].m_vertex && vertex != m_nodes[candidate].m_vertex) {
            const i64 rx = i64(r.x) * den, ry = i64(r.y) * den;
            if (rx >= mx && rx <= boxMaxX && ry >= boxMinY && ry <= boxMaxY) {
                auto orient = [](i64 ax, i64 ay, i64 bx, i64 by, i64 cx, i64 cy) {
                    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
                };
                const i64 o0 = orient(mx, my, ix, iy, rx, ry), o1 = orient(ix, iy, px, py, rx, ry),
                          o2 = orient(px, py, mx, my, rx, ry);
                const bool inside = side > 0 ? o0 >= 0 && o1 >= 0 && o2 >= 0 : o0 <= 0 && o1 <= 0 && o2 <= 0;
                if (inside) {
                    const CoordPos &q = Pos(best);
                    const i64 dyR = r.y > m.y ? i64(r.y) - m.y : i64(m.y) - r.y;
                    const i64 dyQ = q.y > m.y ? i64(q.y) - m.y : i64(m.y) - q.y;
                    // Smaller angle: dyR / dxR <= dyQ / dxQ (later ones win ties).
                    if (dyR * (i64(q.x) - m.x) <= dyQ * (i64(r.x) - m.x)) {
                        best = n;
                        // The box shrinks to the new best vertex, because a vertex further along x
                        // can't lie between it and M.
                        boxMaxX = rx;
                        boxMinY = my < ry ? my : ry;
                        boxMaxY = my > ry ? my : ry;
                    }
                }
            }
        }
        n = m_nodes[n].m_next;
    } while (n != 0);
    return best;
}

// The hole touches the ring at M: the two rings join there without a bridge.
void PolygonTriangulator::JoinTouchingRings(u16 candidate, u16 holeNode) {
    RingNode &c = m_nodes[candidate];
    RingNode &h = m_nodes[holeNode];
    // Both successors are read before either link is overwritten; exchanging them merges the two
    // circular lists into one.
    const u16 ringNext = c.m_next, holeNext = h.m_next;
    const u64 ringWord = c.m_userWord;
    c.m_next = holeNext;
    m_nodes[holeNext].m_previous = candidate;
    // A word belongs to the edge leaving its node, so the words are exchanged along with the
    // successors.
    c.m_userWord = h.m_userWord;
    h.m_next = ringNext;
    m_nodes[ringNext].m_previous = holeNode;
    h.m_userWord = ringWord;
    ComputeReflex(candidate);
    ComputeReflex(holeNode);
}

// ... -> chosen -> hole -> (around the hole) -> hole' -> chosen' -> ...: the bridge's two nodes are
// copied into the next two free nodes.
void PolygonTriangulator::SpliceBridge(u16 chosen, u16 hole, u16 &freeNode) {
    const u16 chosenCopy = freeNode, holeCopy = u16(freeNode + 1);
    freeNode = u16(freeNode + 2);
    // These references stay valid because Initialize sized the node array for all bridges
    // beforehand; nothing grows it here.
    RingNode &c = m_nodes[chosen];
    RingNode &h = m_nodes[hole];
    RingNode &cc = m_nodes[chosenCopy];
    RingNode &hc = m_nodes[holeCopy];
    cc.m_vertex = c.m_vertex;
    hc.m_vertex = h.m_vertex;
    // The copy now leaves along the old ring edge and takes its word. The chosen node and the
    // hole's copy leave along the two sides of the bridge, which is no contour edge and so carries
    // 0. The hole node keeps its own edge and word.
    cc.m_userWord = c.m_userWord;
    c.m_userWord = 0;
    hc.m_userWord = 0;
    // The old successor must be read here, before the chosen node is pointed at the hole below.
    cc.m_next = c.m_next;
    m_nodes[c.m_next].m_previous = chosenCopy;
    cc.m_previous = holeCopy;
    hc.m_next = chosenCopy;
    hc.m_previous = h.m_previous;
    m_nodes[h.m_previous].m_next = holeCopy;
    c.m_next = hole;
    h.m_previous = chosen;
    // Linking the copies lets a later hole that bridges to the same vertex find the right sector
    // among them.
    LinkSameVertex(chosenCopy);
    LinkSameVertex(holeCopy);
    // Runs once all links are set. The outer neighbours need no update: their adjacent node
    // changed, but it stands on the same vertex.
    ComputeReflex(chosen);
    ComputeReflex(hole);
    ComputeReflex(chosenCopy);
    ComputeReflex(holeCopy);
}

bool PolygonTriangulator::BridgeHole(u16 holeNode, u16 &freeNode) {
    const CoordPos m = Pos(holeNode);
    u16 candidate = NoNode;
    i64 hitNum = 0, hitDen = 1;
    bool edgeHit = false;
    if (!CastRayFromHole(holeNode, candidate, hitNum, hitDen, edgeHit)) {
        DumpPolygon();
        return false;
    }
    // Needed for edge hits only: there the candidate lies off the ray, so other vertices may stand
    // in between, whereas a vertex hit is itself the nearest point on the ray.
    if (edgeHit) candidate = NearestInHitTriangle(holeNode, candidate, hitNum, hitDen);
    // Positions are unique after Initialize, so equal vertex indices mean that the hole touches
    // the ring at this point.
    if (m_nodes[candidate].m_vertex == m_nodes[holeNode].m_vertex) {
        JoinTouchingRings(candidate, holeNode);
        return true;
    }
    u16 chosen = FindNodeSeeing(candidate, m);
    if (chosen == NoNode) {
        DumpPolygon();
        chosen = candidate;
    }
    // The hole may also pass through its rightmost vertex more than once, so its node is chosen by
    // sector as well.
    const u16 hole = FindNodeSeeing(holeNode, Pos(chosen));
    if (hole == NoNode) {
        DumpPolygon();
        return false;
    }
    SpliceBridge(chosen, hole, freeNode);
    return true;
}

void PolygonTriangulator::MoveWord(u64 &word, u32 halfEdge) {
    m_triangulation->EditHalfEdge(halfEdge).m_userData = word;
    // Clearing matters: after an ear is cut, the same node's outgoing edge is the new diagonal,
    // which must carry 0.
    word = 0;
}

u32 PolygonTriangulator::ClipEar(u16 &startNode, u32 &work) {
    u16 c = startNode;
    for (;;) {
        RingNode &node = m_nodes[c];
        if (node.m_reflex == 0) {
            const u16 p = node.m_previous, n = node.m_next;
            const CoordPos &pp = Pos(p), &pc = Pos(c), &pn = Pos(n);
            const i32 minX = pp.x < pc.x ? (pp.x < pn.x ? pp.x : pn.x) : (pc.x < pn.x ? pc.x : pn.x);
            const i32 maxX = pp.x > pc.x ? (pp.x > pn.x ? pp.x : pn.x) : (pc.x > pn.x ? pc.x : pn.x);
            const i32 minY = pp.y < pc.y ? (pp.y < pn.y ? pp.y : pn.y) : (pc.y < pn.y ? pc.y : pn.y);
            const i32 maxY = pp.y > pc.y ? (pp.y > pn.y ? pp.y : pn.y) : (pc.y > pn.y ? pc.y : pn.y);
            bool ear = true;
            for (u16 r = m_nodes[n].m_next; r != p && ear; r = m_nodes[r].m_next) {
                const RingNode &other = m_nodes[r];
                // Only reflex nodes need testing against the ear, and only these add to the work
                // count that the budget is measured in.
                if (other.m_reflex != 1) continue;
                ++work;
                // Other nodes on the corners' own vertices, such as bridge copies, lie on the
                // triangle's border and would block the ear by touching it.
                if (other.m_vertex == m_nodes[p].m_vertex || other.m_vertex == node.m_vertex ||
                    other.m_vertex == m_nodes[n].m_vertex)
                    continue;
                const CoordPos &q = Pos(r);
                if (q.x < minX || q.x > maxX || q.y < minY || q.y > maxY) continue;
                if (TriangulatorOrient(pp, pc, q) >= 0 && TriangulatorOrient(pc, pn, q) >= 0 &&
                    TriangulatorOrient(pn, pp, q) >= 0)
                    ear = false;
            }
            if (ear) break;
        }
        c = node.m_next;
        // A full circle without an ear ends the search.
        if (c == startNode) {
            DumpPolygon();
            return 0;
        }
    }
    RingNode &node = m_nodes[c];
    const u16 p = node.m_previous, n = node.m_next;
    const u32 t = m_triangulation->AddTriangle(m_nodes[p].m_vertex, node.m_vertex, m_nodes[n].m_vertex);
    if (t == DynamicTriangulation::Invalid) return 0;
    const u32 h0 = m_triangulation->GetTriangle(t).m_firstHalfEdge;
    const u32 h1 = m_triangulation->GetHalfEdge(h0).m_next, h2 = m_triangulation->GetHalfEdge(h1).m_next;
    MoveWord(m_nodes[p].m_userWord, h0);
    MoveWord(node.m_userWord, h1);
    node.m_reflex = 3;
    const u16 afterN = m_nodes[n].m_next, beforeP = m_nodes[p].m_previous;
    // The ear closed a bridge when N -> afterN runs back along N -> P, or beforeP -> P does:
    // P, C and N leave the ring together.
    const bool backAfterN = m_nodes[afterN].m_vertex == m_nodes[p].m_vertex;
    // In the first case the ear's third side is the edge leaving N, so N's word goes to h2. In the
    // second it is the edge leaving beforeP; that node then leaves along N's old edge and takes
    // over N's word.
    if (backAfterN || m_nodes[beforeP].m_vertex == m_nodes[n].m_vertex) {
        if (backAfterN) {
            MoveWord(m_nodes[n].m_userWord, h2);
        } else {
            MoveWord(m_nodes[beforeP].m_userWord, h2);
            m_nodes[beforeP].m_userWord = m_nodes[n].m_userWord;
        }
        m_nodes[beforeP].m_next = afterN;
        m_nodes[afterN].m_previous = beforeP;
        m_nodes[p].m_reflex = m_nodes[n].m_reflex = 3;
        startNode = backAfterN ? afterN : beforeP;
        ComputeReflex(startNode);
        return 3;
    }
    m_nodes[p].m_next = n;
    m_nodes[n].m_previous = p;
    // The start node must stay in the ring, as the next search begins there.
    if (c == startNode) startNode = n;
    // Only P and N got a new neighbour, so only their flags can change.
    ComputeReflex(p);
    ComputeReflex(n);
    return 1;
}

int PolygonTriangulator::Triangulate(u32 &paused, u16 &remaining, u16 &startNode, u32 budget) {
    paused = 0;
    u32 work = 0;
    while (remaining > 3) {
        const u32 removed = ClipEar(startNode, work);
        if (removed == 0 || removed > remaining) return 0;
        remaining = u16(remaining - removed);
        // Checked after a finished ear, so each successful call makes progress even with a budget
        // of 0. With three nodes left there is no pause, as only the closing triangle remains.
        if (work > budget && remaining > 3) {
            paused = 1;
            return 1;
        }
    }
    if (remaining < 3) return 1; // the last ear closed a bridge and left no area
    const u16 s = startNode, p = m_nodes[s].m_previous, n = m_nodes[s].m_next;
    const u32 t = m_triangulation->AddTriangle(m_nodes[p].m_vertex, m_nodes[s].m_vertex, m_nodes[n].m_vertex);
    if (t == DynamicTriangulation::Invalid) return 0;
    const u32 h0 = m_triangulation->GetTriangle(t).m_firstHalfEdge;
    const u32 h1 = m_triangulation->GetHalfEdge(h0).m_next, h2 = m_triangulation->GetHalfEdge(h1).m_next;
    MoveWord(m_nodes[p].m_userWord, h0);
    MoveWord(m_nodes[s].m_userWord, h1);
    // The third side takes a word only when the ring really closes from N to P.
    if (m_nodes[n].m_next == p) MoveWord(m_nodes[n].m_userWord, h2);
    // With nothing remaining, a further call returns 1 and adds no triangle. A ring of 10 whose
    // ears each remove one node yields 7 ears and this last triangle, 8 in all.
    remaining = 0;
    return 1;
}

int PolygonTriangulator::InitializeAndTriangulate() {
    if (!Initialize()) return 0;
    u32 paused = 0;
    // The ring size is valid only after Initialize. The largest budget can't be exceeded by a
    // 32-bit count, so the call never pauses.
    u16 remaining = GetRingSize(), start = 0;
    return Triangulate(paused, remaining, start, ~0u);
}

void PolygonTriangulator::DumpPolygon() const {
    const TriangulatorInputPolygon &in = *m_input;
    LogMessage(LogMessageId_Info, "---------- Starting polygon -------\n");
    LogMessage(LogMessageId_Info, "%d Vertices\n", int(in.m_vertices.GetSize()));
    for (uptr i = 0; i < in.m_vertices.GetSize(); ++i)
        LogMessage(LogMessageId_Info, "%d : %d - %d\n", int(i), in.m_vertices[i].x, in.m_vertices[i].y);
    auto dumpContour = [&in](const TriangulatorInputPolygon::Contour &contour) {
        for (uptr k = 0; k < contour.m_indices.GetSize(); ++k) {
            const u32 v = contour.m_indices[k];
            // An index beyond the vertices prints a default position, so input with bad indices
            // can still be dumped.
            const CoordPos p = v < in.m_vertices.GetSize() ? in.m_vertices[v] : CoordPos{};
            LogMessage(LogMessageId_Info, "%d : %d (%i,%i)\n", int(k), int(v), p.x, p.y);
        }
    };
    LogMessage(LogMessageId_Info, "Exterior polygon : %d points\n", int(in.m_exterior.m_indices.GetSize()));
    dumpContour(in.m_exterior);
    for (const TriangulatorInputPolygon::Contour &hole : in.m_holes) {
        LogMessage(LogMessageId_Info, "Hole polygon : %d points\n", int(hole.m_indices.GetSize()));
        dumpContour(hole);
    }
    LogMessage(LogMessageId_Info, "-----------------------------------\n");
}

} // namespace Ostra
