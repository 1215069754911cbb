/*
 * Checks one floor triangle by triangle: vertex indices, winding, then what each half-edge's type
 * demands of its geometry and of the half-edge it names. IsValid stops at the first triangle that
 * fails.
 */
#include "wendralruntime/navmesh/blobs/navfloorblob.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

bool NavFloorBlob::IsValid() const {
    if (GetHalfEdgeCount() % 3 != 0) return false;
    const u32 triangleCount = GetHalfEdgeCount() / 3;
    for (u32 t = 0; t < triangleCount; ++t)
        if (!IsTriangleValid(t)) return false;
    return true;
}

bool NavFloorBlob::IsTriangleValid(u32 t) const {
    const u32 halfEdgeCount = GetHalfEdgeCount();
    const u32 vertexCount = GetVertexCount();
    // The 64-bit product keeps a huge t from wrapping round to a small index. With 6 half-edges, t
    // = 1 ends at 5 and passes, while t = 2 ends at 8 and is refused.
    if (3 * u64(t) + 2 >= halfEdgeCount) return false;
    for (u32 i = 0; i < 3; ++i) {
        if (NavHalfEdgeWord::GetStartVertex(GetHalfEdgeWord(3 * t + i)) >= vertexCount) {
            OSTRA_LOG_ERROR("Vertex index in triangle %i is wrong", int(t));
            return false;
        }
    }
    const NavVertex &a = GetStartVertex(3 * t);
    const NavVertex &b = GetStartVertex(3 * t + 1);
    const NavVertex &c = GetStartVertex(3 * t + 2);
    // Twice the signed area: (0,0), (10,0), (0,10) gives 100, and swapping the last two gives
    // -100. Zero means the corners lie on one line, which is refused too. Coordinates are bytes,
    // so the products fit i32.
    const i32 cross = (i32(b.x) - a.x) * (i32(c.y) - a.y) - (i32(b.y) - a.y) * (i32(c.x) - a.x);
    if (cross <= 0) {
        OSTRA_LOG_ERROR("the Navmesh contains triangle that are not CounerClockWise oriented");
        return false;
    }
    for (u32 i = 0; i < 3; ++i) {
        const u32 h = 3 * t + i;
        const u32 word = GetHalfEdgeWord(h);
        const NavVertex &start = GetStartVertex(h);
        const NavVertex &end = GetStartVertex(NavHalfEdgeNext(h));
        const u32 p = NavHalfEdgeWord::GetIndex(word);
        switch (NavHalfEdgeWord::GetType(word)) {
        case NavHalfEdgeType_CellBoundaryEast:
        case NavHalfEdgeType_CellBoundaryWest:
            if (start.x != end.x) return false;
            break;
        case NavHalfEdgeType_CellBoundaryNorth:
        case NavHalfEdgeType_CellBoundarySouth:
            if (start.y != end.y) return false;
            break;
        // A floor border may run along either axis but not diagonally: (3,5) to (3,9) passes,
        // (3,5) to (4,9) does not.
        case NavHalfEdgeType_FloorBoundary:
            if (start.x != end.x && start.y != end.y) return false;
            break;
        // The index of an obstacle names another border half-edge, which has to start at a
        // different vertex from this one.
        case NavHalfEdgeType_Obstacle:
            // An index past the half-edges cannot name the next border half-edge.
            if (p >= halfEdgeCount || NavHalfEdgeWord::GetStartVertex(GetHalfEdgeWord(p)) ==
                                          NavHalfEdgeWord::GetStartVertex(word)) {
                OSTRA_LOG_ERROR("the Navmesh contains invalid navHalfEdge data (OBSTACLE)");
                return false;
            }
            break;
        case NavHalfEdgeType_NavTagBoundary:
        // Partners cover the same two vertices in opposite directions: for a half-edge from vertex
        // 2 to 5, p has to start at 5 and the half-edge after p at 2.
        case NavHalfEdgeType_Paired:
            // The pair index is tested before next(p) is read.
            if (p >= halfEdgeCount ||
                NavHalfEdgeWord::GetStartVertex(GetHalfEdgeWord(NavHalfEdgeNext(p))) !=
                    NavHalfEdgeWord::GetStartVertex(word) ||
                NavHalfEdgeWord::GetStartVertex(GetHalfEdgeWord(p)) !=
                    NavHalfEdgeWord::GetStartVertex(GetHalfEdgeWord(NavHalfEdgeNext(h)))) {
                OSTRA_LOG_ERROR("Incoherence between paired halfEdges");
                return false;
            }
            break;
        }
    }
    return true;
}

} // namespace Ostra
