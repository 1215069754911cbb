/*
 * Sweeps a vertical line from left to right over non-crossing sub-edges and works out which owners
 * cover the area on either side of each one. Run handles one x at a time: vertical pieces first,
 * against the active list of the slab to the west, then the list is updated and read from bottom
 * to top for the slab to the east. Each piece's two coverings go to Classify, which emits it when
 * it bounds the floor or separates two NavTags. The input has to be sorted by start point, and the
 * coverings stay sorted by owner so that they can be compared entry by entry.
 */
#include "wendralruntime/dynamicnavmesh/sweepline.h"

#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/sliceedge.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstdio>

namespace Ostra {

namespace {

// The same owners in the same order.
bool SameCoverings(const Covering &a, const Covering &b) {
    // Counts are ignored: an owner covering once on one side and twice on the other makes no
    // difference.
    if (a.GetSize() != b.GetSize()) return false;
    for (uptr i = 0; i < a.GetSize(); ++i)
        if (a[i].m_owner != b[i].m_owner) return false;
    return true;
}

bool SameEnds(const SubEdge &a, const SubEdge &b) {
    return a.m_start == b.m_start && a.m_end == b.m_end;
}

const char *OwnerPrefix(u32 owner) {
    return owner & RawEdgeOwner_ObstacleLoop ? "H" : owner & RawEdgeOwner_RegionContour ? "F" : "TV";
}

} // namespace

// Stores the edge with its ends in order, negating the direction when they are exchanged so that
// it still describes the same travel, and files its number under its region. The number returned
// is the edge's position in m_edges.
u32 SweepLineOutput::AddEdge(const SubEdge &subEdge, i32 region, i32 direction) {
    ClassifiedEdge e;
    e.m_start = subEdge.m_start;
    e.m_end = subEdge.m_end;
    e.m_rawEdge = subEdge.m_rawEdge;
    e.m_direction = direction;
    e.m_edgeNumber = i32(m_edges.GetSize());
    e.m_sourceNumber = i32(subEdge.m_number);
    e.m_region = region;
    if (IsLessXY(e.m_end, e.m_start)) {
        const CoordPos t = e.m_start;
        e.m_start = e.m_end;
        e.m_end = t;
        e.m_direction = -e.m_direction;
    }
    const u32 number = u32(m_edges.GetSize());
    m_edges.PushBack(e);
    uptr r = 0;
    while (r < m_regions.GetSize() && m_regions[r] != region)
        ++r;
    // m_regions and m_regionEdges run in parallel: the slot of a region in one is its slot in the
    // other.
    if (r == m_regions.GetSize()) {
        m_regions.PushBack(region);
        m_regionEdges.Resize(m_regions.GetSize());
    }
    m_regionEdges[r].PushBack(number);
    return number;
}

void SweepLineOutput::Clear() {
    m_edges.Clear();
    m_regions.Clear();
    m_regionEdges.ClearAndRelease();
}

// The sub-edges are not copied, and the active list points into them, so the array must stay in
// place while Run works.
SweepLine::SweepLine(const SubEdge *subEdges, u32 count, SweepLineOutput *output)
    : m_subEdges(subEdges), m_count(count), m_output(output) {
    m_activePool.SetChunkSizeInSlots(256);
}

void SweepLine::Clear() {
    m_active.Clear();
    m_activePool.Clear();
    m_running.ClearAndRelease();
    m_below.ClearAndRelease();
    m_west.ClearAndRelease();
}

// Adds a signed crossing to one owner. The covering stays ascending by owner, with one entry per
// owner and no zero counts: +1 followed by -1 for the same owner removes its entry again.
// SameCoverings relies on this.
void SweepLine::AddToCovering(Covering &covering, u32 owner, i32 navTagIdx, i32 count) {
    uptr i = 0;
    while (i < covering.GetSize() && covering[i].m_owner < owner)
        ++i;
    if (i < covering.GetSize() && covering[i].m_owner == owner) {
        covering[i].m_count += count;
        if (covering[i].m_count == 0) {
            for (uptr j = i + 1; j < covering.GetSize(); ++j)
                covering[j - 1] = covering[j];
            covering.PopBack();
        }
        return;
    }
    // A blank entry makes room at the end, then the larger owners move up by one to open slot i.
    // If there is no room, the owner is left out.
    if (count == 0 || !covering.PushBack({})) return;
    for (uptr j = covering.GetSize() - 1; j > i; --j)
        covering[j] = covering[j - 1];
    covering[i] = {owner, navTagIdx, count};
}

void SweepLine::MergeCoverings(Covering &into, const Covering &from) {
    for (const CoveringOwner &o : from)
        AddToCovering(into, o.m_owner, o.m_navTagIdx, o.m_count);
}

// m_side is +1 or -1 according to the raw edge's direction, so crossing a counter-clockwise loop
// from below adds 1 on the way in and takes it off on the way out.
void SweepLine::AddSubEdge(Covering &covering, const SubEdge &subEdge) {
    if (!subEdge.m_rawEdge) return;
    AddToCovering(covering, subEdge.m_rawEdge->m_owner, subEdge.m_rawEdge->m_navTagIdx, subEdge.m_side);
}

// True when the piece lies inside one obstacle, where it separates nothing.
bool SweepLine::SameObstacleOnBothSides(const Covering &a, const Covering &b) {
    for (const CoveringOwner &o : a) {
        if (!(o.m_owner & RawEdgeOwner_ObstacleLoop) || o.m_count <= 0) continue;
        for (const CoveringOwner &p : b)
            if (p.m_owner == o.m_owner && p.m_count > 0) return true;
    }
    return false;
}

const CoveringOwner *SweepLine::HasCoveringOwner(const Covering &covering, u32 bit) {
    for (const CoveringOwner &o : covering)
        if ((o.m_owner & bit) && o.m_count > 0) return &o;
    return nullptr;
}

// The highest table index wins. Since ExtractNavTags puts volume tags after the floor's, a volume
// overrides the floor beneath it: floor tag 1 under volume tag 3 gives 3. An obstacle overrides
// both with -1.
i32 SweepLine::GetRegionNavTag(const Covering &covering) {
    if (HasCoveringOwner(covering, RawEdgeOwner_ObstacleLoop)) return -1;
    i32 best = -1;
    for (const CoveringOwner &o : covering)
        if (o.m_count > 0 && o.m_navTagIdx > best) best = o.m_navTagIdx;
    return best;
}

void SweepLine::Classify(const SubEdge &subEdge, const Covering &left, const Covering &right) {
    // Drawn before any filtering, so the display also shows the pieces that are dropped below.
    if (m_displayList) Draw(subEdge, left, right);
    if (SameCoverings(left, right) || SameObstacleOnBothSides(left, right)) return;
    const bool fl = HasCoveringOwner(left, RawEdgeOwner_RegionContour) != nullptr;
    const bool fr = HasCoveringOwner(right, RawEdgeOwner_RegionContour) != nullptr;
    const bool hl = HasCoveringOwner(left, RawEdgeOwner_ObstacleLoop) != nullptr;
    const bool hr = HasCoveringOwner(right, RawEdgeOwner_ObstacleLoop) != nullptr;
    const i32 nl = GetRegionNavTag(left), nr = GetRegionNavTag(right);
    // Follows the convention of m_side: 1 for a piece that advances in x, inverted for a vertical
    // one.
    const i32 s = subEdge.m_start.x < subEdge.m_end.x ? 1 : -1;
    // The floor lies on one side only: one edge, for the region on that side. The direction has
    // the opposite sign when the floor is on the right.
    if (fl && !fr && !hl) {
        m_output->AddEdge(subEdge, nl, s);
    } else if (fr && !fl && !hr) {
        m_output->AddEdge(subEdge, nr, -s);
    } else if ((fl || fr) && nl != nr) {
        if (fl && !hl) m_output->AddEdge(subEdge, nl, s);
        if (fr && !hr) m_output->AddEdge(subEdge, nr, -s);
    }
}

// Testing the middle avoids ties with edges that merely touch an end of the vertical piece. For
// the edge (0,0)-(4,0), x = 2, y0 = 0 and y1 = 1, the result is 8 * 1 - 0 * 4 = 8, so the edge is
// below. Products of doubled 32-bit differences can exceed 64 bits, hence the wide type.
bool SweepLine::IsBelowVertical(const SubEdge &edge, i32 x, i32 y0, i32 y1) {
    // The vertical piece's middle (x, (y0 + y1) / 2), doubled to stay on integers: above the edge.
    using Wide = __int128;
    const Wide sx = Wide(edge.m_start.x) * 2, sy = Wide(edge.m_start.y) * 2;
    const Wide ex = Wide(edge.m_end.x) * 2 - sx, ey = Wide(edge.m_end.y) * 2 - sy;
    const Wide px = Wide(x) * 2 - sx, py = Wide(y0) + y1 - sy;
    return ex * py - ey * px > 0;
}

// The active list must still describe the slab west of x, so this runs before the column's
// removals and insertions.
void SweepLine::ProcessVerticals(i32 x, u32 first, u32 end) {
    // Coincident vertical pieces (the sort keeps them together) make one member.
    for (u32 i = first; i < end;) {
        const SubEdge &v = m_subEdges[i];
        m_west.Clear();
        for (ActiveList::Node *n = m_active.GetFirst(); n != m_active.GetEnd(); n = n->m_next) {
            const SubEdge *a = n->m_value;
            // Pieces that end exactly at x still border this slab. Those that ended earlier may
            // remain in the list, because it is purged only at an x where some piece starts.
            if (a->m_end.x < x || a->m_start.x >= x) continue; // not in the slab west of x
            if (IsBelowVertical(*a, x, v.m_start.y, v.m_end.y)) AddSubEdge(m_west, *a);
        }
        // The covering to the east is the one to the west plus the crossings of all the coincident
        // pieces. With nothing to the west and the left border of a counter-clockwise floor
        // contour, it holds that contour once.
        m_below = m_west;
        u32 j = i;
        for (; j < end && SameEnds(m_subEdges[j], v); ++j)
            AddSubEdge(m_below, m_subEdges[j]);
        // West is on the left of a vertical piece, east (m_below here) on its right.
        Classify(v, m_west, m_below);
        i = j;
    }
}

int SweepLine::Run() {
    if (m_displayList)
        for (u32 i = 0; i < m_count; ++i) {
            const SubEdge &e = m_subEdges[i];
            const float scale = 128.0f * m_integerPrecision;
            auto world = [&](const CoordPos &p, float dz) {
                return Vec3f{m_cellOrigin.x + float(p.x) * scale, m_cellOrigin.y + float(p.y) * scale,
                             m_cellOrigin.z + dz};
            };
            const bool backwards = e.m_side < 0;
            const Vec3f a = world(backwards ? e.m_end : e.m_start, -1.4f),
                        b = world(backwards ? e.m_start : e.m_end, -1.4f);
            const VisualColor color(255, 128, 0);
            m_displayList->PushArrow(a, b, 0.005f, {color, color});
            const u32 owner = e.m_rawEdge ? e.m_rawEdge->m_owner : 0;
            const float below = owner & RawEdgeOwner_ObstacleLoop    ? 1.0f
                                : owner & RawEdgeOwner_RegionContour ? 0.8f
                                                                     : 0.6f;
            char text[32];
            std::snprintf(text, sizeof(text), "%s-%i", OwnerPrefix(owner),
                          int(owner & RawEdgeOwner_NumberMask));
            m_displayList->PushText(
                {a.x + (b.x - a.x) * 0.3f, a.y + (b.y - a.y) * 0.3f + 0.05f, m_cellOrigin.z - below}, color,
                text);
        }
    // Only a first size: Classify can emit two edges for one piece. Edges already in the output
    // are kept, so the caller clears it between runs.
    m_output->m_edges.Reserve(m_count);
    for (u32 i = 1; i < m_count; ++i)
        if (IsLessXY(m_subEdges[i].m_start, m_subEdges[i - 1].m_start))
            OSTRA_LOG_ERROR("start and end of the edge should be sorted");
    u32 next = 0;
    while (next < m_count) {
        const i32 x = m_subEdges[next].m_start.x;
        u32 columnEnd = next;
        while (columnEnd < m_count && m_subEdges[columnEnd].m_start.x == x)
            ++columnEnd;
        // Vertical pieces of the column, against the slab west of it.
        u32 v = next;
        while (v < columnEnd) {
            if (m_subEdges[v].m_start.x != m_subEdges[v].m_end.x) {
                ++v;
                continue;
            }
            // Groups vertical pieces by start only; ProcessVerticals splits the group further by
            // end.
            u32 w = v;
            while (w < columnEnd && m_subEdges[w].m_start.x == m_subEdges[w].m_end.x &&
                   m_subEdges[w].m_start == m_subEdges[v].m_start)
                ++w;
            ProcessVerticals(x, v, w);
            v = w;
        }
        // The slab east of x: drop what ends at x, insert what starts there.
        for (ActiveList::Node *n = m_active.GetFirst(); n != m_active.GetEnd();) {
            // Read before Remove, after which the node can no longer be followed.
            ActiveList::Node *following = n->m_next;
            if (n->m_value->m_end.x <= x) m_active.Remove(n);
            n = following;
        }
        const SubEdgeComparator comparator{x, nullptr};
        for (u32 i = next; i < columnEnd; ++i) {
            const SubEdge *e = &m_subEdges[i];
            if (IsLessXY(e->m_end, e->m_start)) OSTRA_LOG_ERROR("start and end of the edge should be sorted");
            // Vertical pieces have been handled above and have no place in a bottom-to-top order.
            if (e->m_start.x >= e->m_end.x) continue;
            ActiveList::Node *after = m_active.GetEnd();
            // The end node precedes the first one, so a piece below all others goes to the front.
            // Walking past pieces that compare equal keeps coincident ones side by side, which the
            // grouping below needs.
            while (after->m_next != m_active.GetEnd() && !comparator.IsLess(*e, *after->m_next->m_value))
                after = after->m_next;
            if (!m_active.InsertAfter(after, e))
                OSTRA_LOG_ERROR("no room for sub-edge %u in the active list: it is left out", e->m_number);
        }
        // Bottom to top: the covering above each active piece; the new ones are classified.
        m_running.Clear();
        for (ActiveList::Node *n = m_active.GetFirst(); n != m_active.GetEnd();) {
            const SubEdge &e = *n->m_value;
            // Copied before the crossing: m_below is the covering under the group, m_running
            // becomes the one above it. All coincident pieces are added before either is used.
            m_below = m_running;
            for (; n != m_active.GetEnd() && SameEnds(*n->m_value, e); n = n->m_next)
                AddSubEdge(m_running, *n->m_value);
            // Older pieces were classified at their own start. As they are cut at every vertex,
            // their coverings do not change along the way. Seen in the direction of increasing x,
            // the area above is on the left.
            if (e.m_start.x == x) Classify(e, m_running, m_below);
        }
        next = columnEnd;
    }
    // The result is 1 in every case; problems met during the sweep are only logged.
    m_active.Clear();
    return 1;
}

void SweepLine::Draw(const SubEdge &subEdge, const Covering &left, const Covering &right) const {
    const float scale = 128.0f * m_integerPrecision;
    const Vec3f a{m_cellOrigin.x + float(subEdge.m_start.x) * scale,
                  m_cellOrigin.y + float(subEdge.m_start.y) * scale, m_cellOrigin.z};
    const Vec3f b{m_cellOrigin.x + float(subEdge.m_end.x) * scale,
                  m_cellOrigin.y + float(subEdge.m_end.y) * scale, m_cellOrigin.z};
    const VisualColor color(255, 255, 255);
    m_displayList->PushLine(a, b, color, 0.01f);
    char text[256];
    int n = std::snprintf(text, sizeof(text), "<-L[");
    auto append = [&](const Covering &c) {
        for (const CoveringOwner &o : c)
            if (o.m_count > 0 && n < int(sizeof(text)) - 24)
                n += std::snprintf(text + n, sizeof(text) - uptr(n), "%s(%i )", OwnerPrefix(o.m_owner),
                                   int(o.m_owner & RawEdgeOwner_NumberMask));
    };
    append(left);
    n += std::snprintf(text + n, sizeof(text) - uptr(n), "] R[");
    append(right);
    if (n < int(sizeof(text)) - 2) std::snprintf(text + n, sizeof(text) - uptr(n), "]");
    m_displayList->PushText({a.x + (b.x - a.x) * 0.3f, a.y + (b.y - a.y) * 0.3f + 0.1f, m_cellOrigin.z},
                            color, text);
}

} // namespace Ostra
