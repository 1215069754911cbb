/*
 * Cuts a floor's triangles at two altitudes and emits the outline of what lies between them.
 * Extract first classes each vertex as below, inside or above, then stores for each half-edge the
 * points where it crosses either altitude. WalkTriangles then turns border edges and crossings
 * into directed pieces, which all end in AddPiece for filtering and storage. The crossing tables
 * are working memory that exists only during Extract, so the walk and the helpers that read
 * crossings depend on Extract having filled them.
 */
#include "wendralruntime/dynamicnavmesh/contourlineextractor.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

#include <cmath>

namespace Ostra {

namespace {

enum LevelClass : u8 { LevelClass_Below = 0, LevelClass_Inside = 1, LevelClass_Above = 2 };

// Relies on the enum order: the types numbered before NavHalfEdgeType_NavTagBoundary count as
// border.
bool IsBorderType(u32 word) {
    return NavHalfEdgeWord::GetType(word) < NavHalfEdgeType_NavTagBoundary;
}

} // namespace

ContourLineExtractor::ContourLineExtractor(const Database *database, const NavFloorBlob *floor,
                                           const Vec3f *vertexPositions, const u32 *triangleMask,
                                           const Box2i &enlargedBox, float altMin, float altMax)
    : m_database(database), m_floor(floor), m_triangleMask(triangleMask), m_vertexPositions(vertexPositions),
      m_box(enlargedBox), m_lowerAltitude(altMin), m_upperAltitude(altMax) {}

// The ends are ordered by altitude first, so A-B and B-A give the same point. From (0, 0, 0) to
// (10, 0, 4) at level 1, x is 0 + 2.5 = 2.5 and rounds to 3.
CoordPos ContourLineExtractor::ComputeLevelPoint(const Vec3f &a, const Vec3f &b, float level) {
    const Vec3f &low = b.z < a.z ? b : a, &high = b.z < a.z ? a : b;
    auto axis = [&](float l, float h) {
        const float d = std::fabs(h - l);
        // A level edge has no single crossing and would divide by zero, so its first end is taken.
        if (d == 0.0f || high.z == low.z) return i32(std::round(l));
        const float t = (level - low.z) * d / (high.z - low.z);
        // Held on the edge: altitudes read from a file may be anything (NaN, infinite).
        float v = l + t * (h - l) / d;
        const float lo = l < h ? l : h, hi = l < h ? h : l;
        v = v >= lo ? (v <= hi ? v : hi) : lo;
        return i32(std::round(v));
    };
    return {axis(low.x, high.x), axis(low.y, high.y)};
}

CoordPos ContourLineExtractor::VertexPos(u32 vertex) const {
    const NavVertex &v = m_floor->m_vertices.GetValues()[vertex];
    return {v.x, v.y};
}

bool ContourLineExtractor::Extract(WorkingMemory *workingMemory, Array<SliceEdge> *output) {
    m_outputEdges = output;
    const u32 vertexCount = m_floor->GetVertexCount(), halfEdgeCount = m_floor->GetHalfEdgeCount();
    const float *altitudes = m_floor->m_altitudes.GetValues();
    WorkingMemArray<u8> classes(workingMemory);
    WorkingMemArray<CoordPos> lower(workingMemory), upper(workingMemory);
    WorkingMemArray<u32> flags(workingMemory);
    // Two bits per half-edge, rounded up to whole words: 20 half-edges need 40 bits, so 2 words.
    const u32 flagWords = (2 * halfEdgeCount + 31) / 32;
    // All the space is reserved here, which is why the pushes below do not check for failure.
    if (!classes.IsInitialized() || !lower.IsInitialized() || !upper.IsInitialized() ||
        !flags.IsInitialized() || !classes.Reserve(vertexCount) || !lower.Reserve(halfEdgeCount) ||
        !upper.Reserve(halfEdgeCount) || !flags.Reserve(flagWords))
        return false;
    for (u32 v = 0; v < vertexCount; ++v) {
        // Both limits belong to the range: an altitude equal to altMin or altMax is inside. A NaN
        // fails both comparisons and counts as inside too.
        const float z = altitudes[v];
        classes.PushBack(z < m_lowerAltitude   ? LevelClass_Below
                         : z > m_upperAltitude ? LevelClass_Above
                                               : LevelClass_Inside);
    }
    // Placeholders only; a crossing means something once its flag bit is set.
    for (u32 h = 0; h < halfEdgeCount; ++h) {
        lower.PushBack({});
        upper.PushBack({});
    }
    for (u32 w = 0; w < flagWords; ++w)
        flags.PushBack(0);
    m_lowerCrossings = lower.GetBuffer();
    m_upperCrossings = upper.GetBuffer();
    m_crossingFlags = flags.GetBuffer();
    const u8 *state = classes.GetBuffer();

    for (u32 k = 0; k < halfEdgeCount; ++k) {
        const u32 word = m_floor->GetHalfEdgeWord(k);
        const u32 u = NavHalfEdgeWord::GetStartVertex(word);
        const u32 w = NavHalfEdgeWord::GetStartVertex(m_floor->GetHalfEdgeWord(NavHalfEdgeNext(k)));
        // Ends of the same class have neither limit between them, so this half-edge keeps both
        // flags clear.
        if (u >= vertexCount || w >= vertexCount || state[u] == state[w]) continue;
        // A half-edge without a pair gets halfEdgeCount, which is never below k, so it is never
        // taken for one already computed.
        const u32 pair = NavHalfEdgeWord::HasPair(word) ? NavHalfEdgeWord::GetIndex(word) : halfEdgeCount;
        const bool reuse = pair < k;
        // Level 0 is altMin (bit 2k), level 1 altMax (bit 2k + 1).
        for (u32 level = 0; level < 2; ++level) {
            const u8 beyond = level == 0 ? LevelClass_Below : LevelClass_Above;
            // The classes differ, so one end beyond the limit means the edge crosses it. Below to
            // above crosses both levels, inside to above only level 1.
            if (state[u] != beyond && state[w] != beyond) continue;
            CoordPos *crossings = level == 0 ? m_lowerCrossings : m_upperCrossings;
            const bool known = reuse && (level == 0 ? HasLower(pair) : HasUpper(pair));
            if (reuse && !known) OSTRA_LOG_ERROR("We should have already computed it");
            // Copying the pair's point gives the triangles on both sides the very same pixel, so
            // their pieces meet.
            crossings[k] = known ? crossings[pair]
                                 : ComputeLevelPoint(m_vertexPositions[u], m_vertexPositions[w],
                                                     level == 0 ? m_lowerAltitude : m_upperAltitude);
            SetFlag(2 * k + level);
        }
    }
    WalkTriangles(state);
    // The tables belong to the local arrays, so the members must not outlive this call.
    m_lowerCrossings = m_upperCrossings = nullptr;
    m_crossingFlags = nullptr;
    return true;
}

void ContourLineExtractor::WalkTriangles(const u8 *vertexStates) {
    const u32 triangleCount = m_floor->GetTriangleCount(), vertexCount = m_floor->GetVertexCount();
    const float *altitudes = m_floor->m_altitudes.GetValues();
    if (m_floor->GetHalfEdgeCount() < 3 * triangleCount) return;
    for (u32 t = 0; t < triangleCount; ++t) {
        // Triangle 37 is bit 5 of word 1.
        if (!((m_triangleMask[t >> 5] >> (t & 31)) & 1)) continue;
        u32 v[3];
        for (u32 k = 0; k < 3; ++k)
            v[k] = NavHalfEdgeWord::GetStartVertex(m_floor->GetHalfEdgeWord(3 * t + k));
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) continue;
        for (u32 k = 0; k < 3; ++k) {
            const u32 h = 3 * t + k, a = v[k], b = v[(k + 1) % 3];
            const bool border = IsBorderType(m_floor->GetHalfEdgeWord(h));
            if (vertexStates[a] != vertexStates[b]) {
                if (border)
                    AddCrossingBoundaryEdge(h, altitudes[a], altitudes[b], VertexPos(a), VertexPos(b));
                // A level that cuts a triangle crosses exactly two of its edges. Just one of the
                // three (edge, next edge) pairs holds both, so each level gives one iso piece per
                // triangle.
                AddContourEdgesOfPair(h, 3 * t + (k + 1) % 3, altitudes[a], altitudes[b]);
            } else if (border && vertexStates[a] == LevelClass_Inside) {
                // Both ends are in range, so the whole edge is kept. A border edge with both ends
                // below or both above gives nothing.
                AddBoundaryEdge(VertexPos(a), VertexPos(b), altitudes[a], altitudes[b], h);
            }
        }
    }
}

// Keeps the part of a border edge that is in range, still running from a to b. With limits 2 and
// 8, an edge rising from 0 to 10 gives lower to upper crossing with altitudes 2 and 8; one falling
// from 5 to 0 gives a to the lower crossing.
void ContourLineExtractor::AddCrossingBoundaryEdge(u32 h, float za, float zb, const CoordPos &a,
                                                   const CoordPos &b) {
    const bool descending = za >= zb, lower = HasLower(h), upper = HasUpper(h);
    const CoordPos &l = m_lowerCrossings[h], &u = m_upperCrossings[h];
    const float lo = m_lowerAltitude, hi = m_upperAltitude;
    if (lower && upper) {
        if (descending)
            AddBoundaryEdge(u, l, hi, lo, h);
        else
            AddBoundaryEdge(l, u, lo, hi, h);
    } else if (lower) {
        if (descending)
            AddBoundaryEdge(a, l, za, lo, h);
        else
            AddBoundaryEdge(l, b, lo, zb, h);
    } else if (upper) {
        if (descending)
            AddBoundaryEdge(u, b, hi, zb, h);
        else
            AddBoundaryEdge(a, u, za, hi, h);
    }
}

// The direction continues the border pieces. Where edge a descends through the lower limit, its
// kept part ends at the lower crossing and the iso piece starts there; where it ascends, the iso
// piece ends where the kept part starts. At the upper limit the directions are the opposite.
void ContourLineExtractor::AddContourEdgesOfPair(u32 a, u32 b, float za, float zb) {
    const bool descending = za >= zb;
    if (HasLower(a) && HasLower(b)) {
        if (descending)
            AddContourEdge(m_lowerCrossings[a], m_lowerCrossings[b], m_lowerAltitude, a);
        else
            AddContourEdge(m_lowerCrossings[b], m_lowerCrossings[a], m_lowerAltitude, a);
    }
    if (HasUpper(a) && HasUpper(b)) {
        if (descending)
            AddContourEdge(m_upperCrossings[b], m_upperCrossings[a], m_upperAltitude, a);
        else
            AddContourEdge(m_upperCrossings[a], m_upperCrossings[b], m_upperAltitude, a);
    }
}

void ContourLineExtractor::AddBoundaryEdge(const CoordPos &p, const CoordPos &q, float za, float zb, u32 h) {
    const u32 type = NavHalfEdgeWord::GetType(m_floor->GetHalfEdgeWord(h)) == NavHalfEdgeType_Obstacle
                         ? SliceEdgeType_Obstacle
                         : SliceEdgeType_Border;
    AddPiece(p, q, za, zb, h, type);
}

void ContourLineExtractor::AddContourEdge(const CoordPos &p, const CoordPos &q, float z, u32 h) {
    AddPiece(p, q, z, z, h, SliceEdgeType_Iso);
}

void ContourLineExtractor::AddPiece(const CoordPos &p, const CoordPos &q, float za, float zb, u32 h,
                                    u32 type) {
    // Rounding can bring two crossings onto one pixel, and such a piece has no length to keep.
    if (p == q || !m_outputEdges || !Intersections::SegmentVsBox2i(p, q, m_box)) return;
    SliceEdge edge;
    // Ends are stored in x, y order whatever the walking direction; m_isReversed keeps that
    // direction.
    const bool swap = !IsLessXY(p, q);
    edge.m_start = swap ? q : p;
    edge.m_end = swap ? p : q;
    edge.m_altitudeA = za;
    edge.m_altitudeB = zb;
    edge.m_index = h;
    edge.m_type = type;
    edge.m_isReversed = swap ? 1 : 0;
    m_outputEdges->PushBack(edge);
}

} // namespace Ostra
