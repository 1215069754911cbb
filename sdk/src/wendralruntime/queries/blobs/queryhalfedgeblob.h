#pragma once

#include "wendralruntime/blob/blobswapper.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class NavHalfEdgePtr;

// How the ray and disk query blobs record a half-edge handle; the defaults are the no-half-edge
// values.
struct QueryHalfEdgeBlob {
    Vec3f m_start{0.0f, 0.0f, 0.0f};
    Vec3f m_end{0.0f, 0.0f, 0.0f};
    i32 m_cellX = 0;
    i32 m_cellY = 0;
    u16 m_halfEdgeIdx = 0x3FFF;
    u16 m_noHalfEdge = 1;
};
static_assert(sizeof(QueryHalfEdgeBlob) == 36);

// Fills the record when the handle holds a half-edge of an active floor; a handle whose floor lost
// its blob is released.
void FillQueryHalfEdgeBlob(QueryHalfEdgeBlob &record, NavHalfEdgePtr &halfEdge);
void SwapQueryHalfEdgeBlob(BlobSwapper &swapper, u8 *record);

} // namespace Ostra
