/*
 * Reverses the byte order of the shared query records in place, working on raw offsets. Each
 * function mirrors one record's field order and widths, and nested arrays are handed to the
 * swapper with the element size and the function for one element. A change to a record's layout
 * must be matched here.
 */
#include "wendralruntime/queries/blobs/queryblobswaps.h"

#include "wendralruntime/queries/blobs/querydynamicoutputblob.h"
#include "wendralruntime/queries/blobs/trianglefromposqueryblob.h"

namespace Ostra {

namespace {
using S = BlobSwapper;

void SwapFloor(S &s, u8 *p) {
    // Two corners of three floats and two cell coordinates fill 32 bytes; the 16-bit flag and the
    // padding follow.
    s.Words(p, 8);
    s.Halves(p + 32, 1);
    s.Bytes(p + 34, 2);
}

void SwapNavTagSubsegment(S &s, u8 *p) {
    s.Words(p, 6);
    SwapNavTagBlob(s, p + 24);
}

void SwapCostMultiplierSubsegment(S &s, u8 *p) {
    s.Words(p, 7);
}

void SwapSpatializedPointDatabase(S &s, u8 *p) {
    s.Words(p, 10);
}

} // namespace

void SwapSpatializedPoint(S &s, u8 *p) {
    s.Array(p, sizeof(QuerySpatializedPointDatabaseBlob), &SwapSpatializedPointDatabase);
    s.Words(p + 8, 5);
}

namespace {

void SwapDynamicOutput(S &s, u8 *p) {
    s.Array(p + 0, sizeof(QueryFloorBlob), &SwapFloor);
    s.Array(p + 8, sizeof(QueryTriangleBlob), &SwapQueryTriangleBlob);
    s.Array(p + 16, sizeof(QueryNavTagSubsegmentBlob), &SwapNavTagSubsegment);
    s.Array(p + 24, sizeof(QueryCostMultiplierSubsegmentBlob), &SwapCostMultiplierSubsegment);
    s.Array(p + 32, sizeof(QuerySpatializedPointBlob), &SwapSpatializedPoint);
}

void SwapTriangleFromPosResult(S &s, u8 *p) {
    s.Words(p, 1);
    SwapQueryTriangleBlob(s, p + 4);
    s.Words(p + 68, 1);
}
} // namespace

void SwapNavTagBlob(S &s, u8 *p) {
    s.ArrayOfWords(p);
    // The four flags are single bytes and have no order to reverse.
    s.Bytes(p + 8, 4);
}

void SwapQueryTriangleBlob(S &s, u8 *p) {
    s.Words(p, 12); // the vertices, the cell and the floor index
    // The triangle index and the no-triangle flag are 16 bits wide; swapping them as one word
    // would exchange the two.
    s.Halves(p + 48, 2);
    SwapNavTagBlob(s, p + 52);
}

void SwapQueryDynamicOutputBlob(S &s, u8 *record) {
    SwapDynamicOutput(s, record);
}

void SwapQueryDynamicOutputBlobArray(S &s, u8 *header) {
    s.Array(header, sizeof(QueryDynamicOutputBlob), &SwapDynamicOutput);
}

void SwapEndianness(S &s, TriangleFromPosQueryBlob &b) {
    u8 *p = reinterpret_cast<u8 *>(&b);
    // Eight input words cover 32 bytes, which is where the array header starts.
    s.Words(p, 8);
    s.Array(p + 32, sizeof(TriangleFromPosQueryResultBlob), &SwapTriangleFromPosResult);
}

} // namespace Ostra
