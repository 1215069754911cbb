#pragma once

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/queries/blobs/querydynamicoutputblob.h"
#include "wendralruntime/queries/blobs/queryhalfedgeblob.h"

namespace Ostra {

// What a performed ray cast gives.
struct RayCastQueryResultBlob {
    u32 m_result = 0;
    QueryTriangleBlob m_startTriangle;
    QueryTriangleBlob m_arrivalTriangle;
    Vec3f m_arrivalPos{0.0f, 0.0f, 0.0f};
    Vec3f m_collisionPos{0.0f, 0.0f, 0.0f};
    QueryHalfEdgeBlob m_collisionHalfEdge;
    BlobArray<QueryDynamicOutputBlob> m_dynamicOutputs; // 0 or 1
};
static_assert(sizeof(RayCastQueryResultBlob) == 200);
// The disk cast records its result in the same form.
void SwapRayCastQueryResultBlob(BlobSwapper &swapper, u8 *record);

// The record of a ray cast: its inputs, then one result once performed.
struct RayCastQueryBlob {
    u32 m_queryId = 0xFFFFFFFF;
    u32 m_databaseIdx = 0xFFFFFFFF;
    Vec3f m_startPos{0.0f, 0.0f, 0.0f};
    Vec2f m_maxMove2D{0.0f, 0.0f};
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    u32 m_dynamicOutputMode = 0;
    BlobArray<RayCastQueryResultBlob> m_results; // 0 or 1
};
static_assert(sizeof(RayCastQueryBlob) == 48);

} // namespace Ostra

#include "wendralruntime/queries/blobs/queryblobbuilder.h"

namespace Ostra {

class BaseRayCastQuery;

class RayCastQueryBlobBuilder final : public QueryRecordBuilder<RayCastQueryBlob, BaseRayCastQuery> {
public:
    using QueryRecordBuilder::QueryRecordBuilder;
    void DoBuild() override;
};

} // namespace Ostra
