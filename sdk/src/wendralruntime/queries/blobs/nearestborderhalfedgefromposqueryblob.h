/*
 * Lays out the flat record of a nearest-border search and declares the builder that fills it from
 * a query. The fixed inputs come first and the outcome hangs off an array, so an empty array tells
 * a search without a result from one that has a result.
 */
#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/queries/blobs/queryhalfedgeblob.h"

namespace Ostra {

// What a performed nearest-border search gives.
struct NearestBorderResultRecord {
    u32 m_result = 0;
    QueryHalfEdgeBlob m_nearestHalfEdge;
    QueryHalfEdgeBlob m_nextHalfEdge;
    QueryHalfEdgeBlob m_prevHalfEdge;
    Vec3f m_nearestPos{0.0f, 0.0f, 0.0f};
    float m_squareDistance = 0.0f;
};
// 4 bytes of result, three half-edges of 36, 12 of position and 4 of distance make 128; a changed
// field alters the stored layout.
static_assert(sizeof(NearestBorderResultRecord) == 128);

// The record of a nearest-border search: its inputs, then one result once performed.
struct NearestBorderHalfEdgeFromPosQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    Vec3f m_inputPos{0.0f, 0.0f, 0.0f};
    float m_horizontalTolerance = 0.0f;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    BlobArray<NearestBorderResultRecord> m_results; // 0 or 1
};
// Eight 4-byte input words, then an 8-byte array header.
static_assert(sizeof(NearestBorderHalfEdgeFromPosQueryBlob) == 40);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class BaseNearestBorderHalfEdgeFromPosQuery;

class NearestBorderHalfEdgeFromPosQueryBlobBuilder final
    : public QueryRecordBuilder<NearestBorderHalfEdgeFromPosQueryBlob,
                                BaseNearestBorderHalfEdgeFromPosQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
