#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/containers/poollist.h"
#include "wendralruntime/dynamicnavmesh/rawedge.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListScope;

// A sub-edge kept as the border of one region of the rebuilt floor, the region on its left when
// walked by its direction: +1 from m_start to m_end, for a vertical edge from m_end to m_start.
struct ClassifiedEdge {
    CoordPos m_start;
    CoordPos m_end;
    const RawEdge *m_rawEdge = nullptr;
    i32 m_direction = 0;
    i32 m_edgeNumber = 0;
    i32 m_sourceNumber = 0;
    i32 m_region = 0; // the NavTag index of the region it bounds
    u8 m_reserved[8] = {};
};

// The classified edges, and per region (in order of first use) the numbers of its edges.
class SweepLineOutput {
public:
    u32 AddEdge(const SubEdge &subEdge, i32 region, i32 direction);
    void Clear();

    Array<ClassifiedEdge> m_edges;
    Array<i32> m_regions;
    Array<Array<u32>> m_regionEdges; // parallel to m_regions
};

// One owner's winding in a covering: the contour's owner word, the NavTag its edges carry, and the
// count (crossing its sub-edges upwards, or eastwards for a vertical one, adds their direction).
struct CoveringOwner {
    u32 m_owner = 0;
    i32 m_navTagIdx = -1;
    i32 m_count = 0;
};
// Sorted by owner word; no entry of count 0.
using Covering = Array<CoveringOwner>;

// Works out which contours cover each side of every sub-edge, sweeping the columns from west to
// east, and emits the sub-edges that separate two regions, once per region they bound.
class SweepLine {
public:
    // The sub-edges in the query's order (start, then the sub-edge order).
    SweepLine(const SubEdge *subEdges, u32 count, SweepLineOutput *output);
    ~SweepLine() { Clear(); }
    SweepLine(const SweepLine &) = delete;
    SweepLine &operator=(const SweepLine &) = delete;

    // The whole sweep; 1. Inconsistent input is logged and the sweep goes on.
    int Run();
    void Clear();

    static i32 GetRegionNavTag(const Covering &covering);
    static void AddToCovering(Covering &covering, u32 owner, i32 navTagIdx, i32 count);
    static void MergeCoverings(Covering &into, const Covering &from);
    static bool SameObstacleOnBothSides(const Covering &a, const Covering &b);
    // The first owner with that bit covering (positive count); null when none.
    static const CoveringOwner *HasCoveringOwner(const Covering &covering, u32 bit);
    // Applies the emission rule to a sub-edge between L (above; west of a vertical one) and R.
    void Classify(const SubEdge &subEdge, const Covering &left, const Covering &right);

    DisplayListScope *m_displayList = nullptr;
    float m_integerPrecision = 1.0f;
    Vec3f m_cellOrigin; // in metres

private:
    static void AddSubEdge(Covering &covering, const SubEdge &subEdge);
    // A non-vertical active sub-edge lies below the vertical piece at x from y0 to y1.
    static bool IsBelowVertical(const SubEdge &edge, i32 x, i32 y0, i32 y1);
    void ProcessVerticals(i32 x, u32 first, u32 end);
    void Draw(const SubEdge &subEdge, const Covering &left, const Covering &right) const;

    const SubEdge *m_subEdges;
    u32 m_count;
    SweepLineOutput *m_output;
    using ActiveList = PoolList<const SubEdge *>;
    ChunkPool m_activePool{sizeof(ActiveList::Node)};
    ActiveList m_active{m_activePool}; // bottom to top
    Covering m_running, m_below, m_west;
};

} // namespace Ostra
