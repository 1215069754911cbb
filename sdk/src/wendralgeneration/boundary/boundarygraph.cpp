/*
 * Turns a cell's nav raster into closed border polygons for each floor and colour. Pixel sides
 * where a floor, colour or cell ends become directed edges with the pixel on their left, and
 * corners where edges meet become vertices. Edges are chained into contours, contours are cut at
 * junctions into polylines, the simplifier works on those, and segments are then built between the
 * nodes that are left. Each stage reads what the former ones stored in the shared pools and
 * arrays, so Build must keep their order. A failure is kept in m_failed and stops the build.
 */
#include "wendralgeneration/boundary/boundarygraph.h"

#include "wendralgeneration/boundary/boundarysimplifier.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {
// Side and direction numbers share this order: 0 is +X, 1 is +Y, 2 is -X, 3 is -Y. Adding 2 modulo
// 4 gives the opposite side and adding 1 a left turn, which the code below relies on throughout.
constexpr i32 StepX[4] = {1, 0, -1, 0}, StepY[4] = {0, 1, 0, -1};
constexpr u32 PoolBytes = 65536;
constexpr u32 CornerReserve = 5000;

// A vertex's type from the edges through it: a junction where two borders that are not one
// another's twins pass through, or where more than two sides or two sides of different types meet,
// unless those are a wall and a hole's erosion border (a transition).
i32 VertexTypeOf(const BoundaryVertex &v) {
    // The edge leaving in direction d and the one arriving in direction d + 2 lie on the same grid
    // line from the vertex. If they are not twins, two separate borders touch there.
    for (u32 d = 0; d < 4; ++d)
        if (v.m_out[d] && v.m_in[(d + 2) % 4] && v.m_out[d]->m_twin != v.m_in[(d + 2) % 4])
            return BoundaryVertex_Junction;
    i32 types[4];
    u32 sides = 0;
    for (u32 q = 0; q < 4; ++q) {
        // One edge per grid line is enough, since PairEdges gives twins the same type. A straight
        // wall run arrives on one line and leaves on the opposite one, so sides is 2 with equal
        // types.
        const BoundaryEdge *e = v.m_in[(q + 2) % 4] ? v.m_in[(q + 2) % 4] : v.m_out[q];
        if (e) types[sides++] = e->m_type;
    }
    if (sides > 2) return BoundaryVertex_Junction;
    // The count is tested first because types[1] is set only when there are two sides.
    if (sides < 2 || types[0] == types[1]) return BoundaryVertex_Plain;
    const bool wallToErosion = (types[0] == BoundaryEdge_Wall && types[1] == BoundaryEdge_HoleErosion) ||
                               (types[0] == BoundaryEdge_HoleErosion && types[1] == BoundaryEdge_Wall);
    return wallToErosion ? BoundaryVertex_Transition : BoundaryVertex_Junction;
}

// One pixel of a chain round a corner: the sides that carry an edge (bit s for side s), its corner
// position, its index among the corner's pixels, and whether its next and previous pixels lie on its
// floor and colour.
struct CornerPixelSides {
    u32 edges;
    u32 position;
    i32 index;
    bool sameNext, samePrev;
};

// A plain vertex is pinched where (a) a pixel has edges on all four sides, (b) two opposite sides
// without a third, (c) two neighbours of the chain each have three, or (d) a spoke of the corner
// leads to a pixel of the same floor and colour.
bool IsPinchedCorner(const CornerPixelSides *chain, u32 length) {
    const auto has = [](const CornerPixelSides &a, u32 side) { return (a.edges >> (side % 4)) & 1u; };
    const auto three = [&](const CornerPixelSides &a) {
        for (u32 d = 0; d < 4; ++d)
            if (has(a, d) && has(a, d + 1) && has(a, d + 2)) return true;
        return false;
    };
    bool spokes[4] = {false, false, false, false};
    for (u32 k = 0; k < length; ++k) {
        const CornerPixelSides &a = chain[k];
        if (a.edges == 0xF) return true; // (a)
        if (!three(a) && ((has(a, 0) && has(a, 2)) || (has(a, 1) && has(a, 3)))) return true; // (b)
        if (k + 1 < length || length == 4) {
            const CornerPixelSides &b = chain[(k + 1) % length];
            if (three(a) && three(b) && b.index != a.index) return true; // (c)
        }
        const u32 p = a.position;
        // Spoke s is the grid line between positions s and s + 1. Sides p + 2 and p + 3 of a pixel
        // do not touch the corner but reach the far ends of its two spokes: at position 0, an edge
        // on side 3 marks spoke 0 and one on side 2 marks spoke 3.
        if (has(a, p + 2)) spokes[(p + 3) % 4] = true;
        if (has(a, p + 3)) spokes[p] = true;
    }
    for (u32 k = 0; k < length; ++k) { // (d)
        const CornerPixelSides &a = chain[k];
        if (three(a)) continue;
        const u32 p = a.position;
        // The pixel's region continues across a spoke whose two ends both lie on a border, so it
        // narrows there to the length of that spoke.
        if ((spokes[p] && a.sameNext) || (spokes[(p + 3) % 4] && a.samePrev)) return true;
    }
    return false;
}
} // namespace

BoundaryGraph::BoundaryGraph(const DynamicNavRasterCell &navRaster)
    : m_navRaster(navRaster), m_system(navRaster.GetSystem()), m_descriptor(navRaster.GetDescriptor()),
      m_outputBox(navRaster.GetOutputBox()), m_width(navRaster.GetWidth()), m_height(navRaster.GetHeight()),
      m_edgePool(nullptr, PoolBytes), m_ringEdgePool(nullptr, PoolBytes), m_vertexPool(nullptr, PoolBytes),
      m_contourPool(nullptr, PoolBytes), m_polylinePool(nullptr, PoolBytes), m_refPool(nullptr, PoolBytes),
      m_nodePool(nullptr, PoolBytes), m_polygonPool(nullptr, PoolBytes), m_segmentPool(nullptr, PoolBytes) {}

// Logs only the first failure, so an outer caller may report a broader reason without a second
// message, and returns false so that a stage can return the call itself.
bool BoundaryGraph::Fail(const char *what) {
    if (!m_failed)
        OSTRA_LOG_ERROR("The boundary graph of cell %d ; %d failed: %s", m_descriptor.cellX,
                        m_descriptor.cellY, what);
    m_failed = true;
    return false;
}

// Lays the pixels of the columns out in one array, row by row. m_columnStarts holds running totals
// with one extra entry: counts 2, 0 and 3 give 0, 2, 2, 5, so a column's pixels end where the next
// one's begin.
bool BoundaryGraph::IndexPixels() {
    const uptr columns = uptr(m_width) * uptr(m_height);
    const Array<NavRasterColumn> &all = m_navRaster.GetColumns();
    // Positions are stored as u16 in the pixel records, hence the size limit.
    if (all.GetSize() != columns || m_width > 65535 || m_height > 65535)
        return Fail("the nav raster does not match its box");
    if (!m_columnStarts.Resize(columns + 1)) return false;
    u32 total = 0;
    for (uptr c = 0; c < columns; ++c) {
        m_columnStarts[c] = total;
        total += all[c].m_count;
    }
    m_columnStarts[columns] = total;
    m_edgeSlots.Clear();
    if (!m_pixels.Resize(total) || !m_edgeSlots.Reserve(total / 8 + 64)) return false;
    BoundaryPixel *out = m_pixels.GetData();
    const NavRasterColumn *column = all.GetData();
    for (i32 y = 0; y < m_height; ++y)
        for (i32 x = 0; x < m_width; ++x, ++column)
            for (u32 k = 0; k < column->m_count; ++k) {
                // The record points at the raster's own pixel, so the raster must stay in place
                // while the graph is in use.
                NavRasterPixel &n = column->m_pixels[k];
                *out++ = BoundaryPixel(&n, u16(x), u16(y));
            }
    const uptr corners = m_width > 1 && m_height > 1 ? uptr(m_width - 1) * uptr(m_height - 1) : 0;
    if (!m_cornerBits.Resize((corners + 31) / 32) || !m_cornerQueue.Reserve(CornerReserve)) return false;
    for (u32 &w : m_cornerBits)
        w = 0;
    return true;
}

// Creates the edge on one side of a pixel, running in direction side + 1 so that the pixel stays
// on its left: the +X side runs towards +Y. Ring edges come from a pool of their own and are not
// put in m_edges, so they never start a contour.
BoundaryEdge *BoundaryGraph::NewEdge(BoundaryPixel &pixel, u32 side, i32 type) {
    const bool ring = IsRing(pixel);
    BoundaryEdge *e = ring ? m_ringEdgePool.New() : m_edgePool.New();
    if (!e) return nullptr;
    if (!ring) {
        e->m_index = i32(m_edges.GetSize());
        if (!m_edges.PushBack(e)) return nullptr;
    }
    e->m_direction = i32((side + 1) % 4);
    e->m_type = type;
    e->m_floor = pixel.Floor();
    e->m_colour = pixel.Colour();
    e->m_ring = ring;
    // The slot number is one-based, since zero means that the pixel has no edges yet. Slots are
    // handed out on demand, so a pixel without an edge takes none.
    if (!pixel.m_edgeSlot) {
        if (!m_edgeSlots.PushBack(EdgeSlot{})) return nullptr;
        pixel.m_edgeSlot = u32(m_edgeSlots.GetSize());
    }
    m_edgeSlots[pixel.m_edgeSlot - 1].edges[side] = e;
    return e;
}

// side must be 0 or 1, so that side + 2 is the facing side of b. The twins run in opposite
// directions along the same grid line.
bool BoundaryGraph::PairEdges(BoundaryPixel &a, BoundaryPixel &b, u32 side, i32 type) {
    BoundaryEdge *ea = NewEdge(a, side, type), *eb = ea ? NewEdge(b, side + 2, type) : nullptr;
    if (!eb) return false;
    ea->m_twin = eb;
    eb->m_twin = ea;
    return true;
}

// Numbers the corner between columns (cx, cy) and (cx + 1, cy + 1) and queues it once; a second
// entry would give the same corner duplicate vertices. With width 5, corner (2, 3) is 3 * 4 + 2 =
// 14. Corners on the raster's outer rim are dropped, as they lack four columns round them.
void BoundaryGraph::Queue(i32 cx, i32 cy) {
    if (cx < 0 || cy < 0 || cx > m_width - 2 || cy > m_height - 2) return;
    const u32 c = u32(cy) * u32(m_width - 1) + u32(cx);
    if (m_cornerBits[c / 32] & (1u << (c % 32))) return;
    m_cornerBits[c / 32] |= 1u << (c % 32);
    if (!m_cornerQueue.PushBack(c)) m_failed = true;
}

bool BoundaryGraph::MakeEdges() {
    const NavRasterColumn *columns = m_navRaster.GetColumns().GetData();
    // side 1 (across +Y), then side 0 (across +X)
    for (u32 pass = 0; pass < 2; ++pass) {
        const u32 side = pass == 0 ? 1 : 0, back = side + 2;
        const i32 ax = pass == 0 ? m_width : m_width - 1, ay = pass == 0 ? m_height - 1 : m_height;
        for (i32 y = 0; y < ay; ++y)
            for (i32 x = 0; x < ax; ++x) {
                const i32 bx = x + StepX[side], by = y + StepY[side];
                const u32 ca = u32(y) * u32(m_width) + u32(x), cb = u32(by) * u32(m_width) + u32(bx);
                const u32 na = columns[ca].m_count, nb = columns[cb].m_count;
                const NavRasterPixel *ra = columns[ca].m_pixels, *rb = columns[cb].m_pixels;
                const bool bLast = pass == 0 ? by == m_height - 1 : bx == m_width - 1;
                const bool aFirst = pass == 0 ? y == 0 : x == 0;
                // At the cell's outermost rows and columns even a linked pair of equal pixels
                // needs an edge, so neither shortcut below applies there.
                const bool inside = !bLast && !aFirst;
                // Most columns inside the cell are one pixel linked both ways to the next one of
                // its floor and colour: no edge.
                if (inside && na == 1 && nb == 1 && ra->m_neighbours[side] == 0 &&
                    rb->m_neighbours[back] >= 0 && ra->m_floorIndex == rb->m_floorIndex &&
                    ra->m_colour == rb->m_colour)
                    continue;
                BoundaryPixel *a = m_pixels.GetData() + m_columnStarts[ca];
                BoundaryPixel *b = m_pixels.GetData() + m_columnStarts[cb];
                bool made = false;
                for (u32 i = 0; i < na; ++i) {
                    const i32 link = ra[i].m_neighbours[side];
                    // A link is an index into the neighbouring column's pixels; a negative or too
                    // large one counts as no neighbour and gives a wall or erosion edge.
                    const bool linked = link >= 0 && u32(link) < nb;
                    // Most pairs are one floor and colour inside the cell: no edge.
                    if (linked && inside && ra[i].m_floorIndex == rb[link].m_floorIndex &&
                        ra[i].m_colour == rb[link].m_colour)
                        continue;
                    BoundaryPixel &p = a[i];
                    BoundaryPixel *q = linked ? b + link : nullptr;
                    if (!q) {
                        const i32 type =
                            (ra[i].m_borderFlags[side] & 1) ? BoundaryEdge_HoleErosion : BoundaryEdge_Wall;
                        if (!NewEdge(p, side, type)) return false;
                        made = true;
                        continue;
                    }
                    const i32 s = pass == 0 ? 1 : 0;
                    i32 type = -1;
                    // Linked pairs on the rim of the cell take the number of that cell side as
                    // their type: 0 for +X, 1 for +Y, 2 for -X, 3 for -Y. This comes before the
                    // floor and colour tests, so a change of floor there does not replace the rim
                    // type.
                    if (bLast)
                        type = s;
                    else if (aFirst)
                        type = 2 + s;
                    else if (p.Floor() != q->Floor())
                        type = BoundaryEdge_OtherFloor;
                    else if (p.Colour() != q->Colour())
                        type = BoundaryEdge_OtherColour;
                    if (type < 0) continue;
                    if (!PairEdges(p, *q, side, type)) return false;
                    made = true;
                }
                // The loop above starts from a's pixels, so pixels of b that link to nothing in a
                // get their edge here, without a twin.
                for (u32 i = 0; i < nb; ++i) {
                    if (rb[i].m_neighbours[back] >= 0) continue;
                    const i32 type =
                        (rb[i].m_borderFlags[back] & 1) ? BoundaryEdge_HoleErosion : BoundaryEdge_Wall;
                    if (!NewEdge(b[i], back, type)) return false;
                    made = true;
                }
                if (!made) continue;
                // Queues the two ends of the edges just made: between rows y and y + 1 they are
                // corners (x - 1, y) and (x, y), between columns x and x + 1 they are (x, y - 1)
                // and (x, y).
                if (pass == 0) {
                    Queue(x - 1, y);
                    Queue(x, y);
                } else {
                    Queue(x, y);
                    Queue(x, y - 1);
                }
                if (m_failed) return false;
            }
    }
    return true;
}

bool BoundaryGraph::MakeVertexAt(i32 cx, i32 cy) {
    // The pixels round the corner by corner position: 0 (cx, cy), 1 (cx + 1, cy), 2 (cx + 1, cy + 1),
    // 3 (cx, cy + 1). A pixel at position p reaches position p + 1 through side p.
    static constexpr i32 PosX[4] = {0, 1, 1, 0}, PosY[4] = {0, 0, 1, 1};
    struct Around {
        BoundaryPixel *pixel;
        u32 position;
        i32 next, prev; // in the gathered list
        bool visited;
    };
    Around around[64];
    u32 count = 0;
    u32 firstOf[5];
    for (u32 p = 0; p < 4; ++p) {
        firstOf[p] = count;
        u32 n = 0;
        BoundaryPixel *column = const_cast<BoundaryPixel *>(GetPixels(cx + PosX[p], cy + PosY[p], n));
        for (u32 i = 0; i < n; ++i) {
            if (count == 64) return Fail("too many layers round one corner");
            around[count++] = {column + i, p, -1, -1, false};
        }
    }
    firstOf[4] = count;
    // Side p leads to position p + 1 and side p + 1 to position p + 3: a link is an index into
    // that position's gathered pixels.
    const auto at = [&](i32 link, u32 position) {
        return link >= 0 && u32(link) < firstOf[position + 1] - firstOf[position]
                   ? i32(firstOf[position]) + link
                   : -1;
    };
    for (u32 i = 0; i < count; ++i) {
        const u32 p = around[i].position;
        const i32 *links = around[i].pixel->m_pixel->m_neighbours;
        around[i].next = at(links[p], (p + 1) % 4);
        around[i].prev = at(links[(p + 1) % 4], (p + 3) % 4);
    }
    // Pixels linked round the corner form one chain and give at most one vertex, so floors stacked
    // at the same corner get vertices of their own.
    for (u32 start = 0; start < count; ++start) {
        if (around[start].visited) continue;
        // The chain in next order: its pixels from start forward through the next pointers, then
        // backward through the previous ones, each while unvisited.
        i32 forward[5], backward[5], chain[5];
        u32 nf = 0, nb = 0;
        bool spiral = false;
        around[start].visited = true;
        for (i32 n = around[start].next; n >= 0 && !around[n].visited && !spiral; n = around[n].next) {
            around[n].visited = true;
            if (nf == 4)
                spiral = true;
            else
                forward[nf++] = n;
        }
        for (i32 n = around[start].prev; n >= 0 && !around[n].visited && !spiral; n = around[n].prev) {
            around[n].visited = true;
            if (nb == 4)
                spiral = true;
            else
                backward[nb++] = n;
        }
        // A corner has four positions, so a fifth pixel in the chain means that the links have
        // climbed onto another layer instead of closing.
        if (spiral || nf + nb + 1 > 4) {
            OSTRA_LOG_ERROR(
                "Spiral pattern encountered at cell (%d,%d). Make sure StepMax value is not too high.",
                m_descriptor.cellX, m_descriptor.cellY);
            m_failed = true;
            return false;
        }
        u32 length = 0;
        for (u32 k = nb; k > 0; --k)
            chain[length++] = backward[k - 1];
        chain[length++] = i32(start);
        for (u32 k = 0; k < nf; ++k)
            chain[length++] = forward[k];
        bool allRing = true;
        bool anyEdge = false;
        float altitude = 0.0f;
        for (u32 k = 0; k < length; ++k) {
            const Around &a = around[chain[k]];
            allRing = allRing && IsRing(*a.pixel);
            anyEdge = anyEdge || GetEdge(*a.pixel, a.position) || GetEdge(*a.pixel, (a.position + 1) % 4);
            altitude += a.pixel->m_pixel->m_altitude;
        }
        // A corner surrounded by ring pixels alone touches no edge listed in m_edges, so no
        // contour needs a vertex there.
        if (allRing || !anyEdge) continue;
        static constexpr float Mean[5] = {0.0f, 1.0f, 0.5f, 1.0f / 3.0f, 0.25f};
        BoundaryVertex *v = m_vertexPool.New();
        if (!v || !m_vertices.PushBack(v)) return false;
        v->m_x = cx;
        v->m_y = cy;
        v->m_altitude = altitude * Mean[length];
        v->m_index = i32(m_vertices.GetSize() - 1);
        for (u32 k = 0; k < length; ++k) {
            const Around &a = around[chain[k]];
            // An edge on side s runs in direction s + 1, so the pixel's edge on side position ends
            // at this corner and the one on the following side starts here. The pixels of a chain
            // have different positions and so different directions, and no slot is written twice.
            if (BoundaryEdge *in = GetEdge(*a.pixel, a.position)) {
                in->m_end = v;
                v->m_in[in->m_direction] = in;
            }
            if (BoundaryEdge *out = GetEdge(*a.pixel, (a.position + 1) % 4)) {
                out->m_start = v;
                v->m_out[out->m_direction] = out;
            }
        }
        i32 type = VertexTypeOf(*v);
        if (type == BoundaryVertex_Plain) {
            CornerPixelSides sides[4];
            for (u32 k = 0; k < length; ++k) {
                const Around &a = around[chain[k]];
                const auto same = [&](i32 other) {
                    return other >= 0 && around[other].pixel->Floor() == a.pixel->Floor() &&
                           around[other].pixel->Colour() == a.pixel->Colour();
                };
                u32 mask = 0;
                for (u32 side = 0; side < 4; ++side)
                    if (GetEdge(*a.pixel, side)) mask |= 1u << side;
                sides[k] = {mask, a.position, chain[k], same(a.next), same(a.prev)};
            }
            if (IsPinchedCorner(sides, length)) type = BoundaryVertex_Pinched;
        }
        v->m_type = type;
    }
    return true;
}

bool BoundaryGraph::MakeVertices() {
    // Reverses the numbering of Queue: with width 5, corner 14 gives 14 % 4 = 2 and 14 / 4 = 3.
    for (u32 c : m_cornerQueue)
        if (!MakeVertexAt(i32(c % u32(m_width - 1)), i32(c / u32(m_width - 1)))) return false;
    // A second loop, because edges have their ends and vertices their types only after the queued
    // corners are done. Ring edges may still lack an end, hence the null tests.
    for (BoundaryVertex *v : m_vertices) {
        if (v->m_type == BoundaryVertex_Junction) continue;
        bool nearTransition = v->m_type == BoundaryVertex_Transition;
        for (u32 d = 0; d < 4 && !nearTransition; ++d)
            for (const BoundaryEdge *e : {v->m_in[d], v->m_out[d]})
                if (e && ((e->m_start && e->m_start->m_type == BoundaryVertex_Transition) ||
                          (e->m_end && e->m_end->m_type == BoundaryVertex_Transition)))
                    nearTransition = true;
        if (nearTransition) v->m_type = BoundaryVertex_Pinched;
    }
    return true;
}

bool BoundaryGraph::MakeContours() {
    const u32 bound = u32(m_edges.GetSize()) + 1;
    for (BoundaryEdge *start : m_edges) {
        if (start->m_contour) continue;
        BoundaryContour *contour = m_contourPool.New();
        if (!contour || !m_contours.PushBack(contour)) return false;
        contour->m_index = i32(m_contours.GetSize() - 1);
        contour->m_first = start;
        contour->m_floor = start->m_floor;
        contour->m_colour = start->m_colour;
        BoundaryEdge *lowest = nullptr;
        BoundaryEdge *e = start;
        for (u32 steps = 0;; ++steps) {
            if (steps >= bound || !e->m_end || !e->m_start) return Fail("a contour does not close");
            e->m_contour = contour;
            ++contour->m_edgeCount;
            const BoundaryVertex *end = e->m_end;
            // The edge ending at the least x, and among those at the least y, ends at an extreme
            // corner of the loop, where the turn shows its winding.
            if (!lowest || end->m_x < lowest->m_end->m_x ||
                (end->m_x == lowest->m_end->m_x && end->m_y < lowest->m_end->m_y))
                lowest = e;
            const u32 d = u32(e->m_direction);
            // Left turn first, then straight on, then right. The left turn is the next side of the
            // same pixel, so the walk hugs its own region and does not cross to another that
            // touches it at the vertex.
            BoundaryEdge *next = end->m_out[(d + 1) % 4] ? end->m_out[(d + 1) % 4]
                                 : end->m_out[d]         ? end->m_out[d]
                                                         : end->m_out[(d + 3) % 4];
            if (!next || (next->m_contour && next != start)) return Fail("a contour does not close");
            e->m_next = next;
            if (next == start) break;
            e = next;
        }
        const BoundaryEdge *after = lowest->m_next;
        const i64 ax = lowest->m_end->m_x - lowest->m_start->m_x,
                  ay = lowest->m_end->m_y - lowest->m_start->m_y;
        const i64 bx = after->m_end->m_x - lowest->m_end->m_x, by = after->m_end->m_y - lowest->m_end->m_y;
        // The cross product of two unit steps: an outer border arrives with (0, -1) and leaves
        // with (1, 0), giving 1, not clockwise. A hole's border arrives with (-1, 0) and leaves
        // with (0, 1), giving -1, clockwise.
        contour->m_clockwise = ax * by - ay * bx < 1;
        if (contour->m_floor < 0 || uptr(contour->m_floor) >= m_floors.GetSize())
            return Fail("a contour has no floor");
        BoundaryFloor &floor = m_floors[uptr(contour->m_floor)];
        (floor.m_lastContour ? floor.m_lastContour->m_nextInFloor : floor.m_firstContour) = contour;
        floor.m_lastContour = contour;
        ++floor.m_contourCount;
    }
    return true;
}

BoundaryNode *BoundaryGraph::NewNode() {
    if (BoundaryNode *n = m_freeNodes) {
        m_freeNodes = n->m_next;
        *n = BoundaryNode();
        return n;
    }
    return m_nodePool.New();
}

// m_next becomes the link of the free list, so a caller must have read the node's neighbours
// beforehand. The node is not unlinked from its polyline here.
void BoundaryGraph::FreeNode(BoundaryNode *node) {
    node->m_removed = true;
    node->m_next = m_freeNodes;
    m_freeNodes = node;
}

bool BoundaryGraph::AddNode(BoundaryPolyline &polyline, BoundaryVertex *vertex, BoundaryEdge *before,
                            BoundaryEdge *after) {
    BoundaryNode *n = NewNode();
    if (!n) return false;
    n->m_x = float(vertex->m_x);
    n->m_y = float(vertex->m_y);
    n->m_altitude = vertex->m_altitude;
    n->m_vertex = vertex;
    n->m_before = before;
    n->m_after = after;
    n->m_prev = polyline.m_last;
    (polyline.m_last ? polyline.m_last->m_next : polyline.m_first) = n;
    polyline.m_last = n;
    ++polyline.m_nodeCount;
    return true;
}

bool BoundaryGraph::AddRef(BoundaryContour &contour, BoundaryPolyline *polyline, bool reversed) {
    BoundaryPolylineRef *ref = m_refPool.New();
    if (!ref) return false;
    ref->m_polyline = polyline;
    ref->m_reversed = reversed;
    (contour.m_lastRef ? contour.m_lastRef->m_next : contour.m_firstRef) = ref;
    contour.m_lastRef = ref;
    return true;
}

BoundaryPolyline *BoundaryGraph::NewPolyline(const BoundaryContour &contour, BoundaryEdge *first) {
    BoundaryPolyline *p = m_polylinePool.New();
    if (!p || !m_polylines.PushBack(p)) return nullptr;
    p->m_index = i32(m_polylines.GetSize() - 1);
    p->m_type = first->m_type;
    p->m_clockwise = contour.m_clockwise;
    return p;
}

bool BoundaryGraph::MakePolylines() {
    // Marking the twin as well lets the contour on the other side find this polyline and refer to
    // it in reverse, so a shared border is simplified once and stays identical for both polygons.
    const auto mark = [](BoundaryEdge *e, BoundaryPolyline *p) {
        e->m_polyline = p;
        e->m_reversed = false;
        if (e->m_twin) {
            e->m_twin->m_polyline = p;
            e->m_twin->m_reversed = true;
        }
    };
    for (BoundaryContour *contour : m_contours) {
        // The first junction the contour's edges start at (its last edge left out).
        BoundaryEdge *cut = nullptr;
        BoundaryEdge *e = contour->m_first;
        for (u32 i = 0; i + 1 < contour->m_edgeCount; ++i, e = e->m_next)
            if (e->m_start->m_type == BoundaryVertex_Junction) {
                cut = e;
                break;
            }
        // Without a cut the whole contour is one closed polyline, with a node at each edge's end:
        // four edges give four nodes, the last being the start of the first edge.
        if (!cut) {
            BoundaryEdge *first = contour->m_first;
            if (first->m_twin && first->m_twin->m_polyline) {
                if (!AddRef(*contour, first->m_twin->m_polyline, true)) return false;
                continue;
            }
            BoundaryPolyline *p = NewPolyline(*contour, first);
            if (!p || !AddRef(*contour, p, false)) return false;
            p->m_closed = true;
            e = first;
            for (u32 i = 0; i < contour->m_edgeCount; ++i, e = e->m_next) {
                if (!AddNode(*p, e->m_end, e, e->m_next)) return false;
                mark(e, p);
            }
            continue;
        }
        // Open polylines from junction to junction, from the first cut on.
        u32 walked = 0;
        e = cut;
        BoundaryEdge *previous = nullptr;
        {
            BoundaryEdge *p = cut;
            for (u32 i = 0; i + 1 < contour->m_edgeCount; ++i)
                p = p->m_next;
            previous = p; // the edge ending at the cut
        }
        // Each round consumes one piece. Ten edges with junctions at the starts of edges 0, 4 and
        // 7, counted from the cut, give pieces of 4, 3 and 3 edges, and 5, 4 and 4 nodes, as an
        // open piece also stores its first vertex.
        while (walked < contour->m_edgeCount) {
            BoundaryEdge *pieceFirst = e;
            BoundaryPolyline *made = nullptr;
            const bool shared = pieceFirst->m_twin && pieceFirst->m_twin->m_polyline;
            if (shared) {
                if (!AddRef(*contour, pieceFirst->m_twin->m_polyline, true)) return false;
            } else {
                made = NewPolyline(*contour, pieceFirst);
                if (!made || !AddRef(*contour, made, false) || !AddNode(*made, e->m_start, previous, e))
                    return false;
            }
            // The test comes at the end because the piece's first edge itself starts at a junction
            // and would stop the walk at once. A shared piece is walked too, to keep previous and
            // walked up to date.
            do {
                if (made) {
                    if (!AddNode(*made, e->m_end, e, e->m_next)) return false;
                    mark(e, made);
                }
                previous = e;
                e = e->m_next;
                ++walked;
            } while (walked < contour->m_edgeCount && e->m_start->m_type != BoundaryVertex_Junction);
        }
    }
    return true;
}

bool BoundaryGraph::MakePolygons() {
    for (BoundaryFloor &floor : m_floors)
        for (BoundaryContour *contour = floor.m_firstContour; contour; contour = contour->m_nextInFloor) {
            BoundaryPolygon *polygon = m_polygonPool.New();
            if (!polygon || !m_polygons.PushBack(polygon)) return false;
            polygon->m_index = i32(m_polygons.GetSize() - 1);
            polygon->m_clockwise = contour->m_clockwise;
            polygon->m_floor = contour->m_floor;
            polygon->m_colour = contour->m_colour;
            polygon->m_floorRecord = &floor;
            (floor.m_lastPolygon ? floor.m_lastPolygon->m_nextInFloor : floor.m_firstPolygon) = polygon;
            floor.m_lastPolygon = polygon;
            ++floor.m_polygonCount;
            // A segment spans the edges between two neighbouring nodes left in the polyline, from
            // the edge leaving the first node to the one arriving at the second.
            const auto addSegment = [&](BoundaryEdge *first, BoundaryEdge *last) {
                BoundarySegment *s = m_segmentPool.New();
                if (!s || !m_segments.PushBack(s)) return false;
                s->m_index = i32(m_segments.GetSize() - 1);
                s->m_type = first->m_type;
                s->m_firstEdge = first;
                s->m_lastEdge = last;
                s->m_start = first->m_start;
                s->m_end = last->m_end;
                s->m_floor = first->m_floor;
                s->m_colour = first->m_colour;
                s->m_polygon = polygon;
                (polygon->m_last ? polygon->m_last->m_next : polygon->m_first) = s;
                polygon->m_last = s;
                ++polygon->m_segmentCount;
                // Every edge it covers refers to it; the walk along the contour is bounded.
                BoundaryEdge *e = first;
                for (u32 i = 0; i <= contour->m_edgeCount; ++i) {
                    e->m_segment = s;
                    if (e == last) return true;
                    e = e->m_next;
                    if (!e) break;
                }
                return Fail("a segment leaves its contour");
            };
            for (const BoundaryPolylineRef *ref = contour->m_firstRef; ref; ref = ref->m_next) {
                const BoundaryPolyline &p = *ref->m_polyline;
                if (p.m_nodeCount < 2) return Fail("a polyline lost its nodes");
                if (!ref->m_reversed) {
                    for (BoundaryNode *n = p.m_first; n->m_next; n = n->m_next)
                        if (!addSegment(n->m_after, n->m_next->m_before)) return false;
                    if (p.m_closed && !addSegment(p.m_last->m_after, p.m_first->m_before)) return false;
                } else {
                    // Read backward, the twin of a node's arriving edge starts at that node, and
                    // the twin of the earlier node's leaving edge ends at the earlier node, so the
                    // segment runs along this contour's own edges.
                    for (BoundaryNode *n = p.m_last; n->m_prev; n = n->m_prev)
                        if (!addSegment(n->m_before->m_twin, n->m_prev->m_after->m_twin)) return false;
                    if (p.m_closed && !addSegment(p.m_first->m_before->m_twin, p.m_last->m_after->m_twin))
                        return false;
                }
            }
        }
    // Runs after the polygons are done, since the segment across a border may belong to a later
    // polygon. Both sides were cut from the same polyline, so their ends match and the first
    // edge's twin is enough to find the partner.
    for (BoundarySegment *s : m_segments) {
        if (s->m_twin) continue;
        const BoundaryEdge *twin = s->m_firstEdge->m_twin;
        if (!twin || twin->m_ring || !twin->m_segment) continue;
        s->m_twin = twin->m_segment;
        twin->m_segment->m_twin = s;
    }
    return true;
}

bool BoundaryGraph::Build() {
    m_failed = false;
    const u32 floorCount = m_navRaster.GetFloorCount();
    if (!m_floors.Resize(floorCount)) return Fail("out of memory");
    for (u32 f = 0; f < floorCount; ++f) {
        m_floors[f] = BoundaryFloor();
        m_floors[f].m_index = i32(f);
    }
    // A raster less than two pixels wide or high has no corner between four columns, so the graph
    // stays empty apart from its floors, and that counts as success.
    if (m_width < 2 || m_height < 2 || m_navRaster.GetColumns().IsEmpty()) return true;
    if (!IndexPixels() || !MakeEdges()) return Fail("out of memory");
    if (m_cornerQueue.IsEmpty()) return true;
    // A stage returns false without calling Fail when an allocation fails, so m_failed tells an
    // error already reported from one still to be reported as lack of memory.
    if (!MakeVertices()) return m_failed ? false : Fail("out of memory");
    if (!MakeContours() || !MakePolylines()) return m_failed ? false : Fail("out of memory");
    // The simplifier runs between the polylines and the polygons: segments are cut from the nodes,
    // so nodes changed later would no longer match them.
    BoundarySimplifier simplifier(*this);
    if (!simplifier.Run()) {
        if (simplifier.IsOutOfMemory()) return Fail("out of memory");
        m_failed = true;
        return false;
    }
    if (!MakePolygons()) return m_failed ? false : Fail("out of memory");
    return true;
}

} // namespace Ostra
