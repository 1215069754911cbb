/*
 * Swaps the byte order of a disk-collision record, nine words and then its results at byte 36.
 */
#include "wendralruntime/queries/blobs/diskcollisionqueryblob.h"

#include "wendralruntime/queries/blobs/queryblobswaps.h"

namespace Ostra {

namespace {
// Offsets follow DiskCollisionResultRecord: 4 + 64 = 68, where the dynamic outputs start.
void SwapDiskCollisionResult(BlobSwapper &s, u8 *p) {
    s.Words(p, 1);
    SwapQueryTriangleBlob(s, p + 4);
    SwapQueryDynamicOutputBlobArray(s, p + 68);
}
} // namespace

void SwapEndianness(BlobSwapper &s, DiskCollisionQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 9);
    s.Array(p + 36, sizeof(DiskCollisionResultRecord), &SwapDiskCollisionResult);
}

} // namespace Ostra
