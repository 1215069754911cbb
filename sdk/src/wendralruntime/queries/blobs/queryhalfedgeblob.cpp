/*
 * Records a half-edge handle as plain values and swaps the byte order of that record. An unusable
 * handle leaves the record untouched, so callers pass one that still holds its defaults.
 */
#include "wendralruntime/queries/blobs/queryhalfedgeblob.h"

#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

void FillQueryHalfEdgeBlob(QueryHalfEdgeBlob &record, NavHalfEdgePtr &halfEdge) {
    NavFloor *floor = halfEdge.GetNavFloor();
    if (floor && !floor->m_navFloorBlob) {
        halfEdge.Invalidate();
        return;
    }
    if (!floor || !floor->IsActive() || halfEdge.GetHalfEdgeIndex() == NavHalfEdgePtr::InvalidIndex) return;
    halfEdge.GetRawPtr().GetVerticesPos3f(record.m_start, record.m_end);
    record.m_cellX = floor->m_cellPos.x;
    record.m_cellY = floor->m_cellPos.y;
    record.m_halfEdgeIdx = halfEdge.GetHalfEdgeIndex();
    record.m_noHalfEdge = 0;
}

void SwapQueryHalfEdgeBlob(BlobSwapper &s, u8 *p) {
    // Six floats and two cell coordinates, then the index and flag as separate 16-bit values.
    s.Words(p, 8);
    s.Halves(p + 32, 2);
}

} // namespace Ostra
