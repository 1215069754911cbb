/*
 * Swaps the byte order of a ray-can-go record, inputs first, then its result with both triangles
 * and the optional output.
 */
#include "wendralruntime/queries/blobs/raycangoqueryblob.h"

#include "wendralruntime/queries/blobs/queryblobswaps.h"

namespace Ostra {

namespace {
void SwapRayCanGoResult(BlobSwapper &s, u8 *p) {
    s.Words(p, 2);
    SwapQueryTriangleBlob(s, p + 8);
    SwapQueryTriangleBlob(s, p + 72);
    SwapQueryDynamicOutputBlobArray(s, p + 136);
}
} // namespace

void SwapEndianness(BlobSwapper &s, RayCanGoQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    // Fourteen 4-byte inputs end at offset 56.
    s.Words(p, 14);
    s.Array(p + 56, sizeof(RayCanGoQueryResultBlob), &SwapRayCanGoResult);
}

} // namespace Ostra
