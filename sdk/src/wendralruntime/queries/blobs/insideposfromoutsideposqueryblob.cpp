/*
 * Swaps the byte order of an inside-position record, 11 words and then its results at byte 44.
 */
#include "wendralruntime/queries/blobs/insideposfromoutsideposqueryblob.h"

#include "wendralruntime/queries/blobs/queryblobswaps.h"

namespace Ostra {

namespace {
// The result and the position's three floats make four words, so the triangle starts at 16.
void SwapInsidePosResult(BlobSwapper &s, u8 *p) {
    s.Words(p, 4);
    SwapQueryTriangleBlob(s, p + 16);
}
} // namespace

void SwapEndianness(BlobSwapper &s, InsidePosFromOutsidePosQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 11);
    s.Array(p + 44, sizeof(InsidePosResultRecord), &SwapInsidePosResult);
}

} // namespace Ostra
