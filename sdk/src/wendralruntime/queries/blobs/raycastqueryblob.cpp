/*
 * Swaps the byte order of ray cast records, following their field offsets.
 */
#include "wendralruntime/queries/blobs/raycastqueryblob.h"

#include "wendralruntime/queries/blobs/queryblobswaps.h"

namespace Ostra {

void SwapRayCastQueryResultBlob(BlobSwapper &s, u8 *p) {
    s.Words(p, 1);
    SwapQueryTriangleBlob(s, p + 4);
    SwapQueryTriangleBlob(s, p + 68);
    // Arrival and collision positions, six floats from 132 to 156, where the 36-byte half-edge
    // begins.
    s.Words(p + 132, 6);
    SwapQueryHalfEdgeBlob(s, p + 156);
    SwapQueryDynamicOutputBlobArray(s, p + 192);
}

void SwapEndianness(BlobSwapper &s, RayCastQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 10);
    s.Array(p + 40, sizeof(RayCastQueryResultBlob), &SwapRayCastQueryResultBlob);
}

} // namespace Ostra
