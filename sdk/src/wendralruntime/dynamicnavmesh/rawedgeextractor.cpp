/*
 * Turns a floor's half-edge mesh and the sliced loops of the tag volumes over it into one array of
 * directed edges, each marked with the owner whose winding it adds to. Volumes are first filtered
 * against the floor, then their NavTags join the floor's table, and the resulting indices go into
 * the edges. Floor edges come from walking border loops across the triangles. ExtractFloorEdges
 * ends by sorting the whole array, so volume edges have to be appended before it. Running counters
 * number the obstacle loops and the volumes, so one extractor has to serve all the edges of an
 * array.
 */
#include "wendralruntime/dynamicnavmesh/rawedgeextractor.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/dynamicnavmesh/sliceedge.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

namespace {

// Depends on the numeric order of the half-edge types, as do the walks below, which cross every
// type from a threshold upwards. A type inserted into the enumeration can change what counts as a
// border.
bool IsBorderOrLink(u32 type) {
    return type <= NavHalfEdgeType_Obstacle;
}

// The NavTag order: exclusive bit, word count, then the words.
bool NavTagLess(const DynamicNavTag &a, const DynamicNavTag &b) {
    if (a.IsExclusive() != b.IsExclusive()) return !a.IsExclusive();
    if (a.m_words.GetSize() != b.m_words.GetSize()) return a.m_words.GetSize() < b.m_words.GetSize();
    for (uptr i = 0; i < a.m_words.GetSize(); ++i)
        if (a.m_words[i] != b.m_words[i]) return a.m_words[i] < b.m_words[i];
    return false;
}

// Keeps the volume's position next to its tag, so that perVolume can be filled in the caller's
// order once the pairs are sorted.
struct VolumeTag {
    const DynamicNavTag *m_tag;
    u32 m_volume;
};

} // namespace

RawEdgeExtractor::RawEdgeExtractor(const Database *database, const NavFloorBlob *floor, CellPos cellPos)
    : m_database(database), m_floor(floor), m_cellPos(cellPos) {}

bool RawEdgeExtractor::IsClockwiseTurn(const CoordPos &previous, const CoordPos &vertex,
                                       const CoordPos &next) {
    // For integers, cross < 1 means cross <= 0, so a straight line counts as clockwise. (0,0),
    // (1,0), (1,1) gives 1 and is counter-clockwise; (0,0), (1,0), (2,0) gives 0 and is clockwise.
    const i64 cross = (i64(vertex.x) - previous.x) * (i64(next.y) - vertex.y) -
                      (i64(vertex.y) - previous.y) * (i64(next.x) - vertex.x);
    return cross < 1;
}

void RawEdgeExtractor::CollectTagVolumes(const TagVolume *const *candidates, u32 count,
                                         Array<const TagVolume *> &out) const {
    out.Clear();
    const DatabaseGenMetrics &m = m_database->m_genMetrics;
    // Everything is compared in integer units of 1/128 pixel. With cell x = 2, 100 pixels per cell
    // and box[0] = 10, cellX is 25600 and minX is 26880.
    const i64 cellX = i64(m_cellPos.x) * m.cellSizeInPixel * 128,
              cellY = i64(m_cellPos.y) * m.cellSizeInPixel * 128;
    const u8 *box = m_floor->m_box;
    const i64 minX = cellX + i64(box[0]) * 128, minY = cellY + i64(box[1]) * 128;
    const i64 maxX = cellX + i64(box[2]) * 128, maxY = cellY + i64(box[3]) * 128;
    for (u32 i = 0; i < count; ++i) {
        const TagVolume *volume = candidates[i];
        const TagVolumeDatabaseExtent *extent =
            volume ? volume->GetDatabaseFootprint(m_database->m_databaseIndex) : nullptr;
        if (!extent) continue;
        const Box3f &b = extent->m_box;
        // The comparisons are strict, so a volume that only touches the edge of the floor's box is
        // kept.
        if (m.WorldToInteger(b.m_max.x) < minX || m.WorldToInteger(b.m_min.x) > maxX ||
            m.WorldToInteger(b.m_max.y) < minY || m.WorldToInteger(b.m_min.y) > maxY)
            continue;
        if (!(b.m_min.z <= m_floor->m_altMax && m_floor->m_altMin <= b.m_max.z)) continue;
        out.PushBack(volume);
    }
}

bool RawEdgeExtractor::ExtractNavTags(const TagVolume *const *volumes, u32 count, Array<DynamicNavTag> &table,
                                      Array<i32> &perVolume) const {
    if (count == 0)
        OSTRA_LOG_ERROR("If we get there, we should have at least one TagVolume impacting this NavFloor !");
    if (!table.IsEmpty())
        OSTRA_LOG_ERROR(
            "as we start to extract navTags here, the array for this NavFloor should have been cleared.");
    table.Clear();
    Array<VolumeTag> pairs;
    if (!pairs.Reserve(count) || !perVolume.Resize(count)) return false;
    for (u32 i = 0; i < count; ++i)
        pairs.PushBack({&volumes[i]->m_navTag, i});
    // Sorting brings equal tags next to each other, so comparing each one with its predecessor is
    // enough to find the distinct ones.
    QuickSort(pairs.GetData(), 0, pairs.GetSize(),
              [](const VolumeTag &a, const VolumeTag &b) { return NavTagLess(*a.m_tag, *b.m_tag); });
    const u32 floorTags = m_floor->m_navTags.GetCount();
    // The floor's tags go in first and at their old positions, because the triangles refer to them
    // by index.
    if (!table.Resize(floorTags)) return false;
    for (u32 t = 0; t < floorTags; ++t) {
        const NavTag &tag = m_floor->m_navTags.GetValues()[t];
        table[t].m_words.Append(tag.m_words.GetValues(), tag.m_words.GetCount());
        table[t].m_flags = tag.m_flags[0];
        table[t].SetColor(tag.m_flags[1], tag.m_flags[2], tag.m_flags[3]);
    }
    for (u32 i = 0; i < count; ++i) {
        // Volume tags are compared only among themselves: one equal to a floor tag still gets an
        // entry of its own. With two floor tags and volumes tagged B, A, B (A sorting first), A
        // becomes 2, B becomes 3 and perVolume is {3, 2, 3}.
        if (i == 0 || !pairs[i].m_tag->IsEqual(*pairs[i - 1].m_tag)) {
            if (!table.PushBack(*pairs[i].m_tag)) return false;
        }
        perVolume[pairs[i].m_volume] = i32(table.GetSize() - 1);
    }
    return true;
}

// The stored edge runs from second to first. Passing (5,0), (2,0) leads, after SortRawEdges, to
// m_start (2,0), m_end (5,0) and m_swapped 1, which reads as running from (2,0) to (5,0).
bool RawEdgeExtractor::AddRawEdge(WorkingMemArray<RawEdge> &edges, const CoordPos &first,
                                  const CoordPos &second, u32 type, u32 owner, i32 link, i32 navTagIdx) {
    RawEdge e;
    e.m_start = first;
    e.m_end = second;
    e.m_type = type;
    e.m_owner = owner;
    e.m_link = link;
    e.m_navTagIdx = navTagIdx;
    // Provisional: SortRawEdges renumbers the edges.
    e.m_edgeIdx = edges.GetCount();
    e.m_swapped = 0;
    return edges.PushBack(e);
}

bool RawEdgeExtractor::ExtractTagVolumeEdges(const TagVolumeSlicer::Polylines &loops, i32 navTagIdx,
                                             WorkingMemArray<RawEdge> &edges) {
    // One owner for all the loops of the volume: a loop round a hole of its footprint (a pit below
    // its range) then cancels the outer loop's winding inside the hole.
    for (const Array<CoordPos> &loop : loops)
        for (uptr i = 0; i + 1 < loop.GetSize(); i += 2)
            if (!AddRawEdge(edges, loop[i + 1], loop[i], RawEdgeType_TagVolume, m_tagVolumeContourCount, -1,
                            navTagIdx)) {
                m_result = 18;
                return false;
            }
    // The number is used up even when the volume has no loops. After a failure it is not advanced,
    // and the edges already added stay in the array.
    ++m_tagVolumeContourCount;
    return true;
}

CoordPos RawEdgeExtractor::StartOf(u32 h) const {
    const u32 v = NavHalfEdgeWord::GetStartVertex(m_floor->GetHalfEdgeWord(h));
    // A vertex index out of range falls back to vertex 0.
    const NavVertex &vertex = m_floor->m_vertices.GetValues()[v < m_floor->GetVertexCount() ? v : 0];
    return {vertex.x, vertex.y};
}

// Returns the value stored in the floor's link table, not the link number held in the half-edge
// word; -1 stands for no link.
i32 RawEdgeExtractor::LinkOf(u32 h) const {
    const u32 word = m_floor->GetHalfEdgeWord(h);
    if (!NavHalfEdgeWord::IsLink(word)) return -1;
    const u32 link = NavHalfEdgeWord::GetIndex(word);
    if (link >= m_floor->m_linkEdgeIndices.GetCount()) {
        OSTRA_LOG_ERROR("half-edge %u names link %u of a floor with %u links: extracted without it", h, link,
                        m_floor->m_linkEdgeIndices.GetCount());
        return -1;
    }
    return i32(m_floor->m_linkEdgeIndices.GetValues()[link]);
}

i32 RawEdgeExtractor::NavTagOf(u32 triangle) const {
    // A triangle out of range yields ~0u, which fails the test below and so takes the same logged
    // fallback as a bad tag index.
    const u32 tag =
        triangle < m_floor->GetTriangleCount() ? m_floor->m_triangleNavTagIndices.GetValues()[triangle] : ~0u;
    if (tag < m_floor->m_navTags.GetCount()) return i32(tag);
    OSTRA_LOG_ERROR("triangle %u names NavTag %u of a floor with %u NavTags: it takes the first", triangle,
                    tag, m_floor->m_navTags.GetCount());
    return m_floor->m_navTags.GetCount() ? 0 : -1;
}

// Collects the loop in walking order, h first and not repeated at the end. On failure the loop
// holds the half-edges met so far, which the caller marks as visited so that it does not start
// from them again.
bool RawEdgeExtractor::WalkLoop(u32 h, bool crossNavTagBorders, Array<u32> &loop) const {
    loop.Clear();
    const u32 halfEdgeCount = m_floor->GetHalfEdgeCount();
    // NavTag borders are numbered below paired edges, so starting at the lower type crosses both
    // kinds and starting at Paired stays inside one NavTag.
    const u32 stopType = crossNavTagBorders ? NavHalfEdgeType_NavTagBoundary : NavHalfEdgeType_Paired;
    u32 current = h;
    // A loop holds each half-edge once: more steps than half-edges is a broken floor.
    for (u32 steps = 0; steps <= halfEdgeCount; ++steps) {
        loop.PushBack(current);
        u32 g = NavHalfEdgeNext(current);
        // Turns round the end vertex of the current half-edge, one triangle at a time, until an
        // edge that may not be crossed comes up. That edge is the next one of the loop. The count
        // of turns ends a fan that never reaches a border.
        u32 turns = 0;
        while (NavHalfEdgeWord::GetType(m_floor->GetHalfEdgeWord(g)) >= stopType) {
            const u32 pair = NavHalfEdgeWord::GetIndex(m_floor->GetHalfEdgeWord(g));
            if (pair >= halfEdgeCount || ++turns > halfEdgeCount) return false;
            g = NavHalfEdgeNext(pair);
        }
        if (g == h) return true;
        current = g;
    }
    return false;
}

// The lowest vertex in (x, y) order is an extreme point of the loop, so the turn made there gives
// the winding of the whole loop, however concave it is elsewhere. The loop must not be empty,
// since its size is used as a divisor.
bool RawEdgeExtractor::IsLoopClockwise(const Array<u32> &loop) const {
    uptr lowest = 0;
    for (uptr i = 1; i < loop.GetSize(); ++i) {
        const CoordPos p = StartOf(loop[i]), q = StartOf(loop[lowest]);
        if (IsLessXY(p, q)) lowest = i;
    }
    const uptr n = loop.GetSize();
    return IsClockwiseTurn(StartOf(loop[(lowest + n - 1) % n]), StartOf(loop[lowest]),
                           StartOf(loop[(lowest + 1) % n]));
}

bool RawEdgeExtractor::ExtractFloorEdges(WorkingMemory *workingMemory, WorkingMemArray<RawEdge> &edges) {
    const u32 halfEdgeCount = m_floor->GetHalfEdgeCount();
    // One bit per half-edge, rounded up: 70 half-edges take 3 words, and half-edge 37 is bit 5 of
    // word 1.
    const u32 words = (halfEdgeCount + 31) / 32;
    WorkingMemArray<u32> visited(workingMemory), emitted(workingMemory);
    // Half-edges come in threes, one triangle each; a count that is not a multiple of 3 is refused
    // like a failed reservation.
    if (!visited.IsInitialized() || !emitted.IsInitialized() || !visited.Reserve(words) ||
        !emitted.Reserve(words) || halfEdgeCount % 3 != 0) {
        m_result = 18;
        return false;
    }
    for (u32 w = 0; w < words; ++w) {
        visited.PushBack(0);
        emitted.PushBack(0);
    }
    auto test = [](const WorkingMemArray<u32> &bits, u32 h) { return (bits[h >> 5] >> (h & 31)) & 1; };
    auto set = [](WorkingMemArray<u32> &bits, u32 h) { bits[h >> 5] |= 1u << (h & 31); };
    auto typeOf = [this](u32 h) { return u32(NavHalfEdgeWord::GetType(m_floor->GetHalfEdgeWord(h))); };
    Array<u32> loop;
    bool ok = true;

    // Obstacle loops: walked across every inner edge, clockwise, made of floor and obstacle borders.
    for (u32 h = 0; h < halfEdgeCount && ok; ++h) {
        const u32 type = typeOf(h);
        if ((type != NavHalfEdgeType_FloorBoundary && type != NavHalfEdgeType_Obstacle) || test(visited, h))
            continue;
        const bool closed = WalkLoop(h, true, loop);
        // A single link in the loop, or a walk that does not close, rules it out as an obstacle.
        // Its half-edges are marked all the same, so the loop is walked once.
        bool obstacle = closed;
        for (u32 g : loop) {
            set(visited, g);
            obstacle = obstacle && typeOf(g) >= NavHalfEdgeType_FloorBoundary;
        }
        // A counter-clockwise loop is an outer border and is left to the region contours.
        if (!obstacle || !IsLoopClockwise(loop)) continue;
        const u32 owner = RawEdgeOwner_ObstacleLoop | m_obstacleLoopCount++;
        for (u32 g : loop) {
            // The ends are given so that the edge runs against its half-edge. The clockwise loop
            // thus winds counter-clockwise and counts positively inside the obstacle.
            ok = ok && AddRawEdge(edges, StartOf(g), StartOf(NavHalfEdgeNext(g)), typeOf(g), owner,
                                  typeOf(g) == NavHalfEdgeType_FloorBoundary ? LinkOf(g) : -1, -1);
            set(emitted, g);
        }
    }
    // The next walks stop at NavTag borders and so form different loops from the same half-edges.
    for (u32 w = 0; w < words; ++w)
        visited[w] = 0;
    // Region contours, then the borders between NavTags: walked across inner edges of one NavTag.
    for (u32 pass = 0; pass < 2 && ok; ++pass)
        for (u32 h = 0; h < halfEdgeCount && ok; ++h) {
            const u32 type = typeOf(h);
            // The emitted bit only prevents a start. A contour started elsewhere can still pass
            // through obstacle edges, which are then added again under the region's owner. The
            // second pass picks up loops made of NavTag borders that no contour of the first pass
            // went through.
            const bool starts = pass == 0 ? IsBorderOrLink(type) && !test(emitted, h)
                                          : type == NavHalfEdgeType_NavTagBoundary;
            if (!starts || test(visited, h)) continue;
            if (!WalkLoop(h, false, loop)) {
                for (u32 g : loop)
                    set(visited, g);
                OSTRA_LOG_ERROR("the border walk from half-edge %u does not close: the loop is left out", h);
                continue;
            }
            for (u32 g : loop)
                set(visited, g);
            // The loop is logged but still added. In the second pass a clockwise loop is expected,
            // as it goes round an island.
            if (pass == 0 && IsLoopClockwise(loop))
                OSTRA_LOG_ERROR("The winding of a interior must be Clock Wise");
            // The loops of one NavTag wind as one owner, so that the loop round an island of another
            // NavTag cancels the outer loop inside the island.
            const i32 navTag = NavTagOf(NavHalfEdgeTriangle(h));
            const u32 owner = RawEdgeOwner_RegionContour | (u32(navTag) & RawEdgeOwner_NumberMask);
            ++m_regionContourCount;
            for (u32 g : loop)
                ok = ok && AddRawEdge(edges, StartOf(NavHalfEdgeNext(g)), StartOf(g), typeOf(g), owner,
                                      pass == 0 ? LinkOf(g) : -1, navTag);
        }
    if (!ok) {
        m_result = 18;
        return false;
    }
    SortRawEdges(edges.GetBuffer(), edges.GetCount());
    return true;
}

// Must run once per array: on a second run the ends are already in order, so every m_swapped would
// be reset to 0 and the directions lost.
void RawEdgeExtractor::SortRawEdges(RawEdge *edges, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        RawEdge &e = edges[i];
        if (IsLessXY(e.m_end, e.m_start)) {
            const CoordPos t = e.m_start;
            e.m_start = e.m_end;
            e.m_end = t;
            e.m_swapped = 1;
        } else {
            e.m_swapped = 0;
        }
    }
    // Edges with equal ends come out in no fixed order.
    QuickSort(edges, 0, count, [](const RawEdge &a, const RawEdge &b) {
        if (!(a.m_start == b.m_start)) return IsLessXY(a.m_start, b.m_start);
        return IsLessXY(a.m_end, b.m_end);
    });
    for (u32 i = 0; i < count; ++i)
        edges[i].m_edgeIdx = i;
}

} // namespace Ostra
