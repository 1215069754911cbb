#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/queries/blobs/querydynamicoutputblob.h"

namespace Ostra {

// What a performed ray-can-go query gives.
struct RayCanGoQueryResultBlob {
    u32 m_result = 0;
    float m_cost = FLT_MAX;
    QueryTriangleBlob m_startTriangle;
    QueryTriangleBlob m_arrivalTriangle;
    BlobArray<QueryDynamicOutputBlob> m_dynamicOutputs; // 0 or 1
};
static_assert(sizeof(RayCanGoQueryResultBlob) == 144);

// The record of a ray-can-go query: its inputs, then one result once performed.
struct RayCanGoQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    Vec3f m_startPos{0.0f, 0.0f, 0.0f};
    Vec3f m_destPos{0.0f, 0.0f, 0.0f};
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    u32 m_marginMode = 0;
    u32 m_dynamicOutputMode = 0;
    u32 m_computeCostMode = 0;
    float m_marginInWorld = 0.0f;
    BlobArray<RayCanGoQueryResultBlob> m_results; // 0 or 1
};
static_assert(sizeof(RayCanGoQueryBlob) == 64);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class BaseRayCanGoQuery;

// Records the query's inputs, and its result once it was performed.
class RayCanGoQueryBlobBuilder final : public QueryRecordBuilder<RayCanGoQueryBlob, BaseRayCanGoQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
