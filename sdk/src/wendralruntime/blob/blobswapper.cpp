/*
 * Walks the arrays and nested blobs of a record for the swap or the check. Each method has
 * ArrayHeader turn and bound the header first; a refused or empty array comes back as count 0, so
 * its elements are not touched.
 */
#include "wendralruntime/blob/blobswapper.h"

namespace Ostra {

void BlobSwapper::Array(u8 *header, u32 elementSize, RecordSwap swapElement) {
    u32 count;
    u8 *first = ArrayHeader(header, elementSize, count);
    for (u32 i = 0; i < count; ++i)
        swapElement(*this, first + u64(i) * elementSize);
}

void BlobSwapper::ArrayOfWords(u8 *header) {
    u32 count;
    if (u8 *first = ArrayHeader(header, 4, count)) Words(first, count);
}

void BlobSwapper::ArrayOfHalves(u8 *header) {
    u32 count;
    if (u8 *first = ArrayHeader(header, 2, count)) Halves(first, count);
}

void BlobSwapper::ArrayOfBytes(u8 *header) {
    u32 count;
    ArrayHeader(header, 1, count);
}

void BlobSwapper::ArrayOfPairs(u8 *header) {
    u32 count;
    if (u8 *first = ArrayHeader(header, 8, count)) Words(first, 2 * count);
}

void BlobSwapper::Nested(u8 *header, RecordSwap swapBlob) {
    u32 size;
    u8 *blob = ArrayHeader(header, 1, size);
    if (!blob) return;
    // The inner swapper is bounded by the nested bytes alone: an offset that leaves them counts as
    // damage even if it still lies in the outer blob.
    BlobSwapper inner(m_direction, blob, size);
    swapBlob(inner, blob);
    m_intact = m_intact && inner.m_intact;
}

void BlobSwapper::ArrayOfNested(u8 *header, RecordSwap swapBlob) {
    u32 count;
    u8 *first = ArrayHeader(header, 8, count);
    for (u32 i = 0; i < count; ++i)
        Nested(first + 8 * u64(i), swapBlob);
}

} // namespace Ostra
