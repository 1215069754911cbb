/*
 * Swaps the byte order of a disk cast record: 13 words, then the results at byte 52.
 */
#include "wendralruntime/queries/blobs/diskcastqueryblob.h"

namespace Ostra {

void SwapEndianness(BlobSwapper &s, DiskCastQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    s.Words(p, 13);
    s.Array(p + 52, sizeof(RayCastQueryResultBlob), &SwapRayCastQueryResultBlob);
}

} // namespace Ostra
