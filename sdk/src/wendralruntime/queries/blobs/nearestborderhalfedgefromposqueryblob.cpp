/*
 * Swaps the byte order of a nearest-border record, eight words and then its results at byte 32.
 */
#include "wendralruntime/queries/blobs/nearestborderhalfedgefromposqueryblob.h"

#include "wendralruntime/queries/blobs/queryblobswaps.h"

namespace Ostra {

namespace {
// Three half-edge records of 36 bytes follow the first word, at 4, 40 and 76, so the last four
// words start at 112.
void SwapNearestBorderResult(BlobSwapper &s, u8 *p) {
    s.Words(p, 1);
    SwapQueryHalfEdgeBlob(s, p + 4);
    SwapQueryHalfEdgeBlob(s, p + 40);
    SwapQueryHalfEdgeBlob(s, p + 76);
    s.Words(p + 112, 4);
}
} // namespace

void SwapEndianness(BlobSwapper &s, NearestBorderHalfEdgeFromPosQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 8);
    s.Array(p + 32, sizeof(NearestBorderResultRecord), &SwapNearestBorderResult);
}

} // namespace Ostra
