/*
 * Validates a cell's floors together and reports which cell sides carry boundary edges. IsValid
 * lets each floor check itself before it compares half-edges across the cell. The side queries
 * read the boundary records instead, each building on the one before: one floor, then the whole
 * cell, then a test against a caller's mask.
 */
#include "wendralruntime/navmesh/blobs/navcellblob.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

namespace {
bool SamePixel(const NavVertex &a, const NavVertex &b) {
    return a.x == b.x && a.y == b.y;
}

float StartAltitude(const NavFloorBlob &f, u32 h) {
    return f.m_altitudes.GetValues()[NavHalfEdgeWord::GetStartVertex(f.GetHalfEdgeWord(h))];
}

// Whether some half-edge of any floor runs over obstacle k of floor `floor` the other way at the
// same altitudes; logs the first such pair.
bool ObstacleHasPairedEdge(const NavCellBlob &cell, u32 floor, u32 k) {
    const NavFloorBlob &f = *cell.GetFloor(floor);
    const NavVertex &kStart = f.GetStartVertex(k);
    const NavVertex &kEnd = f.GetStartVertex(NavHalfEdgeNext(k));
    const float kStartAlt = StartAltitude(f, k);
    const float kEndAlt = StartAltitude(f, NavHalfEdgeNext(k));
    for (u32 g = 0; g < cell.GetFloorCount(); ++g) {
        const NavFloorBlob &other = *cell.GetFloor(g);
        for (u32 e = 0; e < other.GetHalfEdgeCount(); ++e) {
            const u32 en = NavHalfEdgeNext(e);
            // Compares positions and altitudes rather than vertex indices, since each floor
            // numbers its own vertices. The altitudes have to be exactly equal, so edges stacked
            // at different heights do not count as a pair.
            if (SamePixel(other.GetStartVertex(e), kEnd) && SamePixel(other.GetStartVertex(en), kStart) &&
                StartAltitude(other, e) == kEndAlt && StartAltitude(other, en) == kStartAlt) {
                OSTRA_LOG_ERROR("Obstacle Edge %i at floor %i has a paired edge: %i, floor %i", int(k),
                                int(floor), int(e), int(g));
                return true;
            }
        }
    }
    return false;
}
} // namespace

bool NavCellBlob::IsValid() const {
    const u32 floorCount = GetFloorCount();
    for (u32 f = 0; f < floorCount; ++f)
        if (!GetFloor(f)->IsValid()) return false;
    // Needs the pass above to have succeeded: the pair and vertex indices used from here on are
    // read without a range check.
    for (u32 f = 0; f < floorCount; ++f) {
        const NavFloorBlob &floor = *GetFloor(f);
        for (u32 k = 0; k < floor.GetHalfEdgeCount(); ++k) {
            const u32 word = floor.GetHalfEdgeWord(k);
            const NavHalfEdgeType type = NavHalfEdgeWord::GetType(word);
            if (type == NavHalfEdgeType_Obstacle && ObstacleHasPairedEdge(*this, f, k)) return false;
            // If half-edge 4 names 9 as its pair, the word of 9 has to name 4.
            if (type == NavHalfEdgeType_Paired &&
                NavHalfEdgeWord::GetIndex(floor.GetHalfEdgeWord(NavHalfEdgeWord::GetIndex(word))) != k) {
                OSTRA_LOG_ERROR("Inconsistency between paired halfEdge. Paired halEdges should belong to a "
                                "same floor");
                return false;
            }
        }
    }
    return true;
}

void NavCellBlob::GetFloorBoundarySides(u32 floorIdx, u8 &mask) const {
    if (floorIdx >= m_floorBoundaries.GetCount()) return;
    const NavFloorBoundaryBlob &boundary = m_floorBoundaries.GetValues()[floorIdx];
    // Edges on North and South alone set bits 1 and 3, adding 10 to the mask. Entry 4, the floor
    // boundary, is left out, and bits already set by the caller stay set.
    for (u32 side = 0; side < 4; ++side)
        if (boundary.m_edgeCount[side] != 0) mask = u8(mask | (1u << side));
}

void NavCellBlob::GetBoundarySides(u8 &mask) const {
    for (u32 f = 0; f < m_floorBoundaries.GetCount(); ++f)
        GetFloorBoundarySides(f, mask);
}

bool NavCellBlob::HasBoundaryOnSides(u8 sideMask) const {
    if (GetFloorCount() == 0) return false;
    u8 mask = 0;
    GetBoundarySides(mask);
    return (mask & sideMask) != 0;
}

} // namespace Ostra
