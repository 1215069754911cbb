#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/queries/blobs/querytriangleblob.h"

namespace Ostra {

struct TriangleFromPosQueryResultBlob {
    u32 m_result = 0;
    QueryTriangleBlob m_triangle;
    float m_altitude = 0.0f;
};
static_assert(sizeof(TriangleFromPosQueryResultBlob) == 72);

// The record of a triangle-from-position query: its inputs, then one result once performed.
struct TriangleFromPosQueryBlob {
    u32 m_queryId = 0;
    u32 m_databaseIdx = 0;
    Vec3f m_inputPos;
    u32 m_altitudeMode = 0;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    BlobArray<TriangleFromPosQueryResultBlob> m_results;
};
static_assert(sizeof(TriangleFromPosQueryBlob) == 40);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class TriangleFromPosQuery;

// Records the query's inputs, and its result once it was performed.
class TriangleFromPosQueryBlobBuilder final
    : public QueryRecordBuilder<TriangleFromPosQueryBlob, TriangleFromPosQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
