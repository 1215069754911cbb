// The refiner's search for the obstacle nearest a corner, compiled once per traverse logic.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/astartraversal.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/queries/utils/trianglebinaryheap.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"

#include <cfloat>

namespace Ostra {

// Best-first over the triangles that meet an isosceles search triangle (apex, unit axis, length,
// half-width), looking for the point of an edge nothing may cross (a border, a refused triangle,
// one dearer than the allowed multiplier) with the least progress along the axis.
template <typename TraverseLogic> class NearestCornerFinder {
public:
    // Result_Done also covers a search that met no obstacle, so HasFound has to be asked before
    // GetCorner is used.
    enum Result : u32 { Result_Done = 0, Result_LackOfWorkingMemory = 2, Result_OutsideCellBox = 3 };

    NearestCornerFinder(Database *database, WorkingMemory *workingMemory, void *traverseLogicUserData,
                        const CellBox &cellBox, float maxMultiplier)
        : m_database(database), m_workingMemory(workingMemory),
          m_traverseLogicUserData(traverseLogicUserData), m_cellBox(cellBox), m_maxMultiplier(maxMultiplier) {
    }
    // The heap and the visited table hold buffers from the working memory and give them back here,
    // so the working memory has to outlive the finder.
    ~NearestCornerFinder() {
        m_heap.ReleaseWorkingMemoryBuffer();
        m_visited.ReleaseWorkingMemoryBuffer();
    }

    // Has to run before AddSeed, because it sets the apex and axis that the heap keys are measured
    // with and the cell box that the visited table is made for. The axis must have length 1, or
    // progress along it would not be a distance.
    void SetSearchTriangle(const Vec3f &apex, const Vec2f &axis, float length, float halfWidth) {
        m_apex = Vec2f{apex.x, apex.y};
        m_axis = axis;
        const Vec2f perp{-axis.y, axis.x};
        // Both sides are offsets from the apex, not world points. With axis (1, 0), length 4 and
        // half-width 1, perp is (0, 1), the left side is (4, 1) and the right side is (4, -1).
        m_left = Vec2f{axis.x * length + perp.x * halfWidth, axis.y * length + perp.y * halfWidth};
        m_right = Vec2f{axis.x * length - perp.x * halfWidth, axis.y * length - perp.y * halfWidth};
        m_z = apex.z;
        PrepareOverlapTest();
        // A triangle that meets the search triangle lies in a cell under its bounds: the rest of
        // the box is never entered, and the visited table needs only those cells.
        const float xs[3] = {m_apex.x, m_apex.x + m_left.x, m_apex.x + m_right.x};
        const float ys[3] = {m_apex.y, m_apex.y + m_left.y, m_apex.y + m_right.y};
        Vec3f low{xs[0], ys[0], m_z}, high = low;
        for (u32 i = 1; i < 3; ++i) {
            low.x = xs[i] < low.x ? xs[i] : low.x;
            low.y = ys[i] < low.y ? ys[i] : low.y;
            high.x = xs[i] > high.x ? xs[i] : high.x;
            high.y = ys[i] > high.y ? ys[i] : high.y;
        }
        WorldIntegerPos lowCell, highCell;
        m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(low, lowCell);
        m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(high, highCell);
        // The box is narrowed in place and keeps no copy of the one given to the constructor, so a
        // second search triangle on the same finder can reach only cells inside both.
        CellBox::Intersect(
            m_cellBox,
            CellBox(lowCell.m_cellPos.x, lowCell.m_cellPos.y, highCell.m_cellPos.x, highCell.m_cellPos.y),
            m_cellBox);
    }
    u32 AddSeed(const NavTriangleRawPtr &triangle) {
        // A seed outside the narrowed box is not an error: nothing is queued for it, and without
        // another seed Propagate ends at once with nothing found.
        if (!InBox(triangle.m_navFloor->m_cellPos)) return Result_Done;
        if (!m_heap.Init(m_workingMemory) || !m_visited.Init(m_workingMemory, m_cellBox))
            return Result_LackOfWorkingMemory;
        return Push(triangle);
    }
    u32 Propagate() {
        // A key is a lower bound for what its triangle can offer, so once the best measure is
        // below the first key no queued triangle can improve it. With a corner at progress 2 the
        // measure is 4, and a first key of 6.25 ends the search. An equal key is still visited.
        while (!m_heap.IsEmpty() && !(m_bestMeasure < m_heap[0].m_key)) {
            TriangleBinaryHeapEntry entry;
            m_heap.ExtractFirst(entry);
            const u32 result = VisitTriangle(entry.m_triangle);
            // Running out of memory ends the search early; a corner found by then is kept, but a
            // nearer one may still have been waiting in the heap.
            if (result != Result_Done) return result;
        }
        return Result_Done;
    }
    bool HasFound() const { return m_bestMeasure < FLT_MAX; }
    // The altitude is that of the apex, not that of the mesh at the corner. Before anything is
    // found x and y are still 0.
    Vec3f GetCorner() const { return Vec3f{m_best.x, m_best.y, m_z}; }

private:
    bool InBox(const CellPos &c) const {
        return c.x >= m_cellBox.m_minX && c.x <= m_cellBox.m_maxX && c.y >= m_cellBox.m_minY &&
               c.y <= m_cellBox.m_maxY;
    }
    float Progress(const Vec2f &p) const { return (p.x - m_apex.x) * m_axis.x + (p.y - m_apex.y) * m_axis.y; }
    static float Cross(const Vec2f &a, const Vec2f &b) { return a.x * b.y - a.y * b.x; }
    // The least squared progress of the triangle's vertices: no point of it does better.
    float Key(const NavTriangleRawPtr &t) const {
        Vec3f v[3];
        NavHalfEdgeRawPtr(t.m_navFloor, 3 * t.m_triangleIndex).GetTriangleVerticesPos3f(v[0], v[1], v[2]);
        float least = FLT_MAX;
        for (const Vec3f &p : v) {
            const float progress = Progress(Vec2f{p.x, p.y});
            least = progress < least ? progress : least;
        }
        // Squaring a negative progress would turn a vertex behind the apex into a large key, so
        // such a triangle gets 0 and comes first. Keep clamps its measure in the same way, which
        // is what makes keys and measures comparable.
        return least > 0.0f ? least * least : 0.0f;
    }
    u32 Push(const NavTriangleRawPtr &triangle) {
        bool newly = false;
        // Marked when queued rather than when visited, so a triangle reached over several edges
        // enters the heap once.
        const auto code = m_visited.SetTriangleVisited(*m_database->m_activeNavFloorGrid, triangle, newly);
        if (code == TriangleStatusInGrid::Code_LackOfWorkingMemory) return Result_LackOfWorkingMemory;
        // A triangle already marked, or one the table refuses for a reason other than memory, is
        // skipped without stopping the search.
        if (code != TriangleStatusInGrid::Code_Done || !newly) return Result_Done;
        if (!m_heap.MakeRoomForOne()) return Result_LackOfWorkingMemory;
        m_heap.Insert(TriangleBinaryHeapEntry{triangle, Key(triangle)});
        return Result_Done;
    }
    // The separating-axis test of Intersections::SegmentVsTriangle2d against the search triangle,
    // the same products in the same order, with the triangle's own projections made once.
    void PrepareOverlapTest() {
        m_corners[0] = m_apex;
        m_corners[1] = Vec2f{m_apex.x + m_left.x, m_apex.y + m_left.y};
        m_corners[2] = Vec2f{m_apex.x + m_right.x, m_apex.y + m_right.y};
        for (u32 i = 0; i < 3; ++i) {
            Axis &axis = m_axes[i];
            const Vec2f &e0 = m_corners[i], &e1 = m_corners[(i + 1) % 3];
            // A side whose two ends coincide gives no separating axis. With a half-width of 0 the
            // second and third corners are the same point, so the side between them is left out.
            axis.m_used = !(e0.x == e1.x && e0.y == e1.y);
            axis.m_ex = e1.x - e0.x;
            axis.m_ey = e1.y - e0.y;
            for (u32 k = 0; k < 3; ++k) {
                // The offset of corner k from side i, scaled by the side's length. For corners (0,
                // 0), (4, 1) and (4, -1) the first side is (4, 1) and the offsets are 0, 0 and -8,
                // so its range is -8 to 0.
                const float o = axis.m_ex * (m_corners[k].y - e0.y) - axis.m_ey * (m_corners[k].x - e0.x);
                axis.m_min = k == 0 || o < axis.m_min ? o : axis.m_min;
                axis.m_max = k == 0 || o > axis.m_max ? o : axis.m_max;
            }
        }
    }
    bool OverlapsSearchTriangle(const Vec2f &a, const Vec2f &b) const {
        // An edge shrunk to a point has no axis of its own and is judged by the sides of the
        // search triangle alone.
        if (!(a.x == b.x && a.y == b.y)) {
            const float ex = b.x - a.x, ey = b.y - a.y;
            const float oa = ex * (a.y - a.y) - ey * (a.x - a.x), ob = ex * (b.y - a.y) - ey * (b.x - a.x);
            const float minP = ob < oa ? ob : oa, maxP = ob > oa ? ob : oa;
            float minQ = 0, maxQ = 0;
            for (u32 k = 0; k < 3; ++k) {
                const float o = ex * (m_corners[k].y - a.y) - ey * (m_corners[k].x - a.x);
                minQ = k == 0 || o < minQ ? o : minQ;
                maxQ = k == 0 || o > maxQ ? o : maxQ;
            }
            // The comparison is strict, so an edge that merely touches the search triangle counts
            // as meeting it.
            if (maxP < minQ || maxQ < minP) return false;
        }
        for (u32 i = 0; i < 3; ++i) {
            const Axis &axis = m_axes[i];
            if (!axis.m_used) continue;
            const Vec2f &e0 = m_corners[i];
            const float oa = axis.m_ex * (a.y - e0.y) - axis.m_ey * (a.x - e0.x),
                        ob = axis.m_ex * (b.y - e0.y) - axis.m_ey * (b.x - e0.x);
            const float minP = ob < oa ? ob : oa, maxP = ob > oa ? ob : oa;
            if (maxP < axis.m_min || axis.m_max < minP) return false;
        }
        return true;
    }
    // Keeps the part of a-b (relative to the apex) on the inner side of the wedge side.
    static bool Clip(Vec2f &a, Vec2f &b, const Vec2f &side, float sign) {
        // With sign applied, a value of 0 or more means inside. For the left side (4, 1) and sign
        // -1, the point (2, 0) gives 2 and is inside, while (2, 1) gives -2 and is outside.
        const float sa = sign * Cross(side, a), sb = sign * Cross(side, b);
        if (sa < 0.0f && sb < 0.0f) return false;
        if (sa < 0.0f || sb < 0.0f) {
            // Exactly one of the two values is negative here, so the divisor is not 0. For a = (2,
            // 0) and b = (2, 1) above, t is 2 / 4 = 0.5 and b becomes (2, 0.5), on the left side.
            const float t = sa / (sa - sb);
            const Vec2f cut{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            (sa < 0.0f ? a : b) = cut;
        }
        return true;
    }
    // The part of a-b inside the wedge at the apex, through its point of least progress.
    void TakeBlockingEdge(const Vec2f &from, const Vec2f &to) {
        // The far side of the search triangle needs no clip: VisitTriangle passes edges that meet
        // the triangle, so their least progress within the wedge is no more than the length. The
        // second clip works on what the first one left.
        Vec2f a{from.x - m_apex.x, from.y - m_apex.y}, b{to.x - m_apex.x, to.y - m_apex.y};
        // Inside: clockwise of the left side, counter-clockwise of the right one.
        if (Clip(a, b, m_left, -1.0f) && Clip(a, b, m_right, 1.0f)) Keep(a, b);
    }
    void Keep(const Vec2f &a, const Vec2f &b) {
        const float pa = a.x * m_axis.x + a.y * m_axis.y, pb = b.x * m_axis.x + b.y * m_axis.y;
        // Progress is linear along the segment, so its minimum is at one of the two ends and no
        // inner point has to be tried.
        const Vec2f &p = pa <= pb ? a : b;
        const float progress = pa <= pb ? pa : pb;
        const float measure = progress > 0.0f ? progress * progress : 0.0f;
        // Strictly less, so among corners of equal progress the first one met stays.
        if (measure < m_bestMeasure) {
            m_bestMeasure = measure;
            m_best = Vec2f{p.x + m_apex.x, p.y + m_apex.y};
        }
    }
    // Sorts each edge that meets the search triangle into one of two kinds: an obstacle, which may
    // give a better corner, or a passage, whose far triangle is queued.
    u32 VisitTriangle(const NavTriangleRawPtr &triangle) {
        Vec3f v[3];
        NavHalfEdgeRawPtr(triangle.m_navFloor, 3 * triangle.m_triangleIndex)
            .GetTriangleVerticesPos3f(v[0], v[1], v[2]);
        for (u32 k = 0; k < 3; ++k) {
            const Vec2f a{v[k].x, v[k].y}, b{v[(k + 1) % 3].x, v[(k + 1) % 3].y};
            if (!OverlapsSearchTriangle(a, b)) continue;
            const NavHalfEdgeRawPtr h(triangle.m_navFloor, 3 * triangle.m_triangleIndex + k);
            const NavHalfEdgeRawPtr pair = AStarTraversal<TraverseLogic>::FindUsablePair(h);
            // Starts at 1 so that a traverse logic that leaves the multiplier unwritten is
            // compared as having a cost of 1.
            float multiplier = 1.0f;
            const NavTriangleRawPtr across =
                pair.IsValid() ? NavTriangleRawPtr{pair.m_navFloor, pair.GetHalfEdgeIndex() / 3}
                               : NavTriangleRawPtr();
            const bool acceptable = pair.IsValid() &&
                                    NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicUserData,
                                                                                     across, &multiplier) &&
                                    multiplier <= m_maxMultiplier;
            // An edge without a usable pair is treated just like one whose far triangle is refused
            // or too dear. A passage that leaves the cell box is neither: it is not queued and
            // gives no corner.
            if (!acceptable) {
                TakeBlockingEdge(a, b);
            } else if (InBox(pair.m_navFloor->m_cellPos)) {
                const u32 result = Push(across);
                if (result != Result_Done) return result;
            }
        }
        return Result_Done;
    }

    Database *m_database;
    WorkingMemory *m_workingMemory;
    void *m_traverseLogicUserData;
    CellBox m_cellBox;
    float m_maxMultiplier;
    Vec2f m_apex{0.0f, 0.0f}, m_axis{0.0f, 0.0f}, m_left{0.0f, 0.0f}, m_right{0.0f, 0.0f};
    struct Axis {
        float m_ex = 0.0f, m_ey = 0.0f, m_min = 0.0f, m_max = 0.0f;
        bool m_used = false;
    };
    Vec2f m_corners[3];
    Axis m_axes[3];
    float m_z = 0.0f;
    // Squared progress of the best corner so far, on the same scale as the heap keys; FLT_MAX
    // stands for none.
    float m_bestMeasure = FLT_MAX;
    Vec2f m_best{0.0f, 0.0f};
    TriangleBinaryHeap m_heap;
    TriangleStatusInGrid m_visited;
};

} // namespace Ostra
